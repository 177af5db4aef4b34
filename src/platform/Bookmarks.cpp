#include "platform/Bookmarks.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <sys/stat.h>

namespace {
constexpr char kMagic[] = "VMBK";
constexpr quint16 kVersion = 1;

struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
};

std::optional<Identity> identityOf(const QString &path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Identity{quint64(st.st_dev), quint64(st.st_ino)};
}
}  // namespace

QByteArray Bookmarks::create(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const auto id = identityOf(absolute);
    if (!id)
        return {};
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_0);
    s.writeRawData(kMagic, 4);
    s << kVersion << absolute << id->device << id->inode;
    return out;
}

std::optional<Bookmarks::Resolved> Bookmarks::resolve(const QByteArray &record)
{
    if (record.size() < 6 || !record.startsWith(kMagic))
        return std::nullopt;
    QDataStream s(record);
    s.setVersion(QDataStream::Qt_6_0);
    s.skipRawData(4);
    quint16 version = 0;
    s >> version;
    if (version != kVersion)
        return std::nullopt;
    QString path;
    Identity stored;
    s >> path >> stored.device >> stored.inode;
    if (s.status() != QDataStream::Ok || path.isEmpty())
        return std::nullopt;
    const auto now = identityOf(path);
    if (!now)
        return std::nullopt;
    return Resolved{path, now->device != stored.device || now->inode != stored.inode};
}

bool Bookmarks::startAccessing(const QString &) { return true; }
