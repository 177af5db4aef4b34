#include "FuzzSupport.h"

#include "platform/KQLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Where failures are reported: the stderr the process started with, kept
// before libFuzzer may close it (-close_fd_mask=2 silences the logs of the
// code under test).
int gReportFd = 2;
QString gRoot;     // removed at exit
QString gScratch;  // gRoot/files
QMutex gLogLock;
QStringList gLog;

void removeScratch()
{
    if (!gRoot.isEmpty())
        QDir(gRoot).removeRecursively();
}
}  // namespace

void Fuzz::init(int *argc, char ***argv)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const int fd = ::dup(2);
    if (fd >= 0) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        gReportFd = fd;
    }
    static int appArgc = 1;
    static char *appArgv[] = {argc && *argc > 0 ? (*argv)[0] : const_cast<char *>("fuzz"), nullptr};
    new QCoreApplication(appArgc, appArgv);  // lives as long as the process

    KQLogging::setSink([](const QString &line) {
        QMutexLocker guard(&gLogLock);
        if (gLog.size() < 1000)
            gLog << line;
    });

    // tmpfs where there is one: the engine targets write and fsync a file
    // for every input, and the undo journals of in-place saves (kept beside
    // the files, never in the user's state folder).
    QByteArray base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QByteArray("/dev/shm")
                                                                         : QFile::encodeName(QDir::tempPath());
    // A run that crashed (the point of fuzzing) leaves its folder; the next
    // one removes those whose process is gone.
    const QDir baseDir(QFile::decodeName(base));
    for (const QString &name : baseDir.entryList({QStringLiteral("velmora-fuzz-*")}, QDir::Dirs)) {
        const qint64 pid = name.section(QLatin1Char('-'), 2, 2).toLongLong();
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QDir(baseDir.filePath(name)).removeRecursively();
    }
    QByteArray tmpl = base + "/velmora-fuzz-" + QByteArray::number(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        fail(QStringLiteral("cannot create a scratch folder in %1").arg(QFile::decodeName(base)));
    gRoot = QFile::decodeName(tmpl);
    std::atexit(removeScratch);
    gScratch = gRoot + QStringLiteral("/files");
    QDir().mkpath(gScratch);
    qputenv("XDG_STATE_HOME", QFile::encodeName(gRoot + QStringLiteral("/state")));
}

void Fuzz::fail(const QString &what)
{
    const QByteArray text = "velmora fuzz check failed: " + what.toUtf8() + '\n';
    if (::write(gReportFd, text.constData(), size_t(text.size())) < 0) {
        // nowhere left to say it; the abort still marks the input
    }
    std::abort();
}

QString Fuzz::scratchDir() { return gScratch; }

QString Fuzz::scratchCopy(const QString &source)
{
    const QString copy = QDir(gScratch).filePath(QFileInfo(source).fileName());
    if (!QFile::copy(source, copy))
        fail(QStringLiteral("cannot copy %1 into the scratch folder").arg(source));
    return copy;
}

bool Fuzz::writeFile(const QString &path, const QByteArray &data)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += n;
    }
    return ::close(fd) == 0;
}

QByteArray Fuzz::readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Fuzz::scratchEntries()
{
    return QDir(gScratch).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void Fuzz::clearScratch()
{
    QDir dir(gScratch);
    for (const QString &name : scratchEntries()) {
        const QString p = dir.filePath(name);
        if (QFileInfo(p).isDir() && !QFileInfo(p).isSymLink())
            QDir(p).removeRecursively();
        else
            QFile::remove(p);
    }
}

QStringList Fuzz::takeLog()
{
    QMutexLocker guard(&gLogLock);
    QStringList out;
    out.swap(gLog);
    return out;
}

quint8 Fuzz::Pieces::byte()
{
    if (mPos >= mData.size())
        return 0;
    return quint8(mData[mPos++]);
}

QByteArray Fuzz::Pieces::bytes()
{
    static const QByteArray sep("\n--\n");
    if (mPos >= mData.size())
        return {};
    qsizetype end = mData.indexOf(sep, mPos);
    if (end < 0)
        end = mData.size();
    const QByteArray out = mData.mid(mPos, end - mPos);
    mPos = qMin(mData.size(), end + sep.size());
    return out;
}

QByteArray Fuzz::Pieces::rest()
{
    const QByteArray out = mData.mid(mPos);
    mPos = mData.size();
    return out;
}
