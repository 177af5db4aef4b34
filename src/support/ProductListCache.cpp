#include "support/ProductListCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "support/GlobalFun.h"
#include "support/MakerKeys.h"
#include "support/MakerRules.h"

ProductListCache::ProductListCache(const QString &path, const QString &defaultList)
    : mPath(path.isEmpty() ? defaultPath() : path),
      mDefaultList(defaultList.isEmpty() ? QString(MakerKeys::kDefaultProductsResource) : defaultList)
{
}

QString ProductListCache::defaultPath()
{
    return QDir(FileHelper::getDocumentsPath()).filePath(MakerKeys::kProductsCacheName);
}

bool ProductListCache::prepare(QString *error) const
{
    if (FileHelper::fileExistsWithPath(mPath))
        return true;
    QFile source(mDefaultList);
    if (!source.open(QIODevice::ReadOnly)) {
        if (error)
            *error = source.errorString();
        return false;
    }
    return replace(source.read(MakerKeys::kMaxBodyBytes), error);
}

QJsonArray ProductListCache::read() const
{
    QFile file(mPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MakerKeys::kMaxBodyBytes)
        return {};
    return MakerRules::parseProductList(file.readAll()).value_or(QJsonArray());
}

bool ProductListCache::replace(const QByteArray &body, QString *error) const
{
    GlobalFun::MakeSureFolderExsist(QFileInfo(mPath).absolutePath());
    QSaveFile file(mPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
