#pragma once
// A file system mounted for one test: a small tmpfs (so that a save can run
// out of space for real), or a FAT image (no hard links, as on USB sticks),
// through the kernel's vfat on a loop device, or through fusefat where the
// kernel has no vfat. Needs root, as CI runs; unmounted on scope exit.
// path() is empty when mounting is not possible here, and why() says why.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

class MountedDisk {
public:
    static MountedDisk tmpfs(const QString &at, int kbytes)
    {
        MountedDisk d;
        QDir().mkpath(at);
        d.mount({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=%1k").arg(kbytes), QStringLiteral("tmpfs"), at},
                at);
        return d;
    }

    static MountedDisk vfat(const QString &at, int mbytes)
    {
        MountedDisk d;
        const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (mkfs.isEmpty()) {
            d.mWhy = QStringLiteral("mkfs.vfat (dosfstools) is not installed");
            return d;
        }
        d.mImage = at + QStringLiteral(".img");
        QFile image(d.mImage);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(mbytes) << 20)) {
            d.mWhy = QStringLiteral("cannot make the image file");
            return d;
        }
        image.close();
        if (QProcess::execute(mkfs, {QStringLiteral("-n"), QStringLiteral("VELMORA"), d.mImage}) != 0) {
            d.mWhy = QStringLiteral("mkfs.vfat failed");
            return d;
        }
        QDir().mkpath(at);
        d.mount({QStringLiteral("-o"), QStringLiteral("loop"), d.mImage, at}, at);
        const QString fuse = QStandardPaths::findExecutable(QStringLiteral("fusefat"));
        if (d.mPath.isEmpty() && !fuse.isEmpty()) {
            QProcess p;
            p.start(fuse, {QStringLiteral("-o"), QStringLiteral("rw+"), d.mImage, at});
            if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                d.mPath = at;
            else
                d.mWhy += QStringLiteral("; fusefat failed too");
        }
        return d;
    }

    MountedDisk(MountedDisk &&o) noexcept : mPath(o.mPath), mImage(o.mImage), mWhy(o.mWhy) { o.mPath.clear(); o.mImage.clear(); }
    MountedDisk(const MountedDisk &) = delete;
    MountedDisk &operator=(const MountedDisk &) = delete;
    ~MountedDisk()
    {
        if (!mPath.isEmpty())
            QProcess::execute(QStringLiteral("umount"), {mPath});
        if (!mImage.isEmpty())
            QFile::remove(mImage);
    }

    QString path() const { return mPath; }
    QString why() const { return mWhy; }

private:
    MountedDisk() = default;
    void mount(const QStringList &args, const QString &at)
    {
        QProcess p;
        p.start(QStringLiteral("mount"), args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            mWhy = QStringLiteral("cannot mount here (needs root): %1")
                       .arg(QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
            return;
        }
        mPath = at;
    }

    QString mPath;
    QString mImage;
    QString mWhy;
};
