#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "support/GlobalFun.h"

namespace {
bool copyTree(const QString &source, const QString &destination)
{
    const QFileInfo info(source);
    if (info.isSymLink())
        return QFile::link(info.symLinkTarget(), destination);
    if (!info.isDir())
        return QFile::copy(source, destination);
    if (!QDir().mkdir(destination))
        return false;
    bool ok = true;
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        ok = copyTree(it.filePath(), destination + QLatin1Char('/') + it.fileName()) && ok;
    }
    return ok;
}
}  // namespace

QString FileHelper::getDocumentsPath()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? GlobalFun::RealHomeDirectory() + QStringLiteral("/Documents") : docs;
}

bool FileHelper::fileExistsWithPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool FileHelper::createFileWithPath(const QString &path)
{
    if (path.isEmpty() || QFileInfo(path).isDir())
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool FileHelper::deleteFileWithPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return QFile::remove(path);
    if (info.isDir())
        return QDir(path).removeRecursively();
    return false;
}

bool FileHelper::copyFile(const QString &source, const QString &destination)
{
    if (source.isEmpty() || destination.isEmpty() || !fileExistsWithPath(source) || fileExistsWithPath(destination))
        return false;
    return copyTree(source, destination);
}
