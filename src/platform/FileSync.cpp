#include "FileSync.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

bool FileSync::syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void FileSync::copyAttributes(int from, int to)
{
    const ssize_t len = ::flistxattr(from, nullptr, 0);
    if (len <= 0)
        return;
    QByteArray names(len, '\0');
    const ssize_t got = ::flistxattr(from, names.data(), size_t(names.size()));
    if (got <= 0)
        return;
    names.truncate(got);
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t size = ::fgetxattr(from, name.constData(), nullptr, 0);
        if (size < 0)
            continue;
        QByteArray value(size, '\0');
        const ssize_t n = ::fgetxattr(from, name.constData(), value.data(), size_t(value.size()));
        if (n >= 0)
            (void)::fsetxattr(to, name.constData(), value.constData(), size_t(n), 0);
    }
}
