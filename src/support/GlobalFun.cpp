#include "support/GlobalFun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QReadWriteLock>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/Bookmarks.h"
#include "platform/KQLog.h"
#include "platform/Preferences.h"
#include "platform/TextEncodings.h"

namespace {
// Anything at the path, a dangling symbolic link included: writing there
// would follow the link.
bool taken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

struct PathParts {
    QString folder;  // without the trailing "/"
    QString base;
    QString extension;  // without the dot; empty when the name has none
};

PathParts split(const QString &path)
{
    PathParts p;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    p.folder = slash >= 0 ? path.left(slash) : QString();
    const QString name = slash >= 0 ? path.mid(slash + 1) : path;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        p.base = name.left(dot);
        p.extension = name.mid(dot + 1);
    } else {
        p.base = name;
    }
    return p;
}

QString join(const PathParts &p, bool hadSlash, bool withDot)
{
    QString out;
    if (hadSlash)
        out = p.folder + QLatin1Char('/');
    out += p.base;
    if (withDot)
        out += QLatin1Char('.') + p.extension;
    return out;
}

QString readTextFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(64 * 1024));
}

QString osReleaseValue(const QString &content, const QString &key)
{
    const QStringList lines = content.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.startsWith(key + QLatin1Char('=')))
            continue;
        QString value = line.mid(key.size() + 1).trimmed();
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

QString systemVersionSource()
{
    QString content = readTextFile(QStringLiteral("/etc/os-release"));
    if (content.isEmpty())
        content = readTextFile(QStringLiteral("/usr/lib/os-release"));
    const QString versionId = osReleaseValue(content, QStringLiteral("VERSION_ID"));
    if (!versionId.isEmpty()) {
        // Debian names only the major release in os-release; the point release is here.
        if (osReleaseValue(content, QStringLiteral("ID")) == QLatin1String("debian")) {
            const QString point = readTextFile(QStringLiteral("/etc/debian_version")).trimmed();
            if (point.startsWith(versionId + QLatin1Char('.')))
                return point;
        }
        return versionId;
    }
    struct utsname u { };
    if (::uname(&u) == 0)
        return QString::fromLocal8Bit(u.release);
    return {};
}

QMutex gGuidMutex;
QReadWriteLock gEncodingLock;
QString gEncodingId = QStringLiteral("UTF-8");

struct ScanProgress {
    const std::function<void(qsizetype)> *report = nullptr;
    qsizetype seen = 0;
};

void scanFolder(const QString &folder, const QStringList &filter, QSet<QString> &visited, QStringList &out,
                ScanProgress &progress)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        // A folder of a hundred thousand files takes a while: let the caller show life.
        if (progress.report && *progress.report && (++progress.seen % 512) == 0)
            (*progress.report)(out.size());
        const QString path = folder + QLatin1Char('/') + it.fileName();
        const QFileInfo info(path);  // follows symbolic links
        if (!info.exists())
            continue;  // a broken link
        if (info.isDir()) {
            const QString canonical = info.canonicalFilePath();
            if (canonical.isEmpty() || visited.contains(canonical))
                continue;
            visited.insert(canonical);
            scanFolder(path, filter, visited, out, progress);
            continue;
        }
        const QString name = it.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString ext = dot >= 0 ? name.mid(dot + 1) : QString();
        for (const QString &wanted : filter) {
            if (ext.compare(wanted, Qt::CaseInsensitive) == 0) {
                out.append(path);
                break;
            }
        }
    }
}
}  // namespace

QString GlobalFun::makeSureFullPathIdentical(const QString &path, const QString &extension)
{
    QString current = path;
    const bool hadSlash = path.contains(QLatin1Char('/'));
    if (!extension.isEmpty() && split(current).extension != extension)
        current += QLatin1Char('.') + extension;
    if (!taken(current))
        return current;

    int n = 1;
    for (;;) {
        PathParts p = split(current);
        const QString mark = QStringLiteral("(%1)").arg(n);
        if (p.base.contains(mark)) {
            ++n;
            p.base.replace(mark, QStringLiteral("(%1)").arg(n));
        } else {
            p.base += mark;
        }
        // With no extension asked for, a name without a dot stays without one.
        const bool withDot = !extension.isEmpty() || current.section(QLatin1Char('/'), -1).contains(QLatin1Char('.'));
        current = join(p, hadSlash, withDot);
        if (!taken(current))
            return current;
    }
}

bool GlobalFun::MakeSureFolderExsist(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

QString GlobalFun::RealHomeDirectory()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd record { };
    struct passwd *found = nullptr;
    int rc;
    while ((rc = ::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (rc == 0 && found && found->pw_dir && *found->pw_dir)
        return QFile::decodeName(found->pw_dir);
    // Every logged-in account has a record; without one, the environment's home is the best left.
    Q_ASSERT_X(false, "RealHomeDirectory", "no account record for the real user id");
    KQLog(QStringLiteral("no account record for uid %1, using %2").arg(::getuid()).arg(QDir::homePath()));
    return QDir::homePath();
}

QString GlobalFun::getTimeStringBySecond(double seconds)
{
    // Truncation toward zero into 32 bits, saturating instead of overflowing.
    int s = 0;
    if (std::isnan(seconds))
        s = 0;
    else if (seconds >= double(std::numeric_limits<int>::max()))
        s = std::numeric_limits<int>::max();
    else if (seconds <= double(std::numeric_limits<int>::min()))
        s = std::numeric_limits<int>::min();
    else
        s = int(seconds);
    const int h = s / 3600;
    const int m = (s - 3600 * h) / 60;
    const int r = s - 60 * (s / 60);
    return QString::asprintf("%02d:%02d:%02d", h, m, r);
}

QString GlobalFun::getGUID()
{
    static const QString key = QStringLiteral("guid");
    QMutexLocker lock(&gGuidMutex);
    Preferences &prefs = Preferences::shared();
    const QString stored = prefs.isStored(key) ? prefs.stringValue(key) : QString();
    if (!stored.isEmpty())
        return stored;
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces);
    prefs.setValue(key, created);
    prefs.flush();
    return created;
}

QString GlobalFun::versionTriple(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    long numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        qsizetype digits = 0;
        while (digits < part.size() && digits < 9 && part.at(digits).isDigit() && part.at(digits).unicode() < 128)
            ++digits;
        if (digits == 0)
            break;
        numbers[i] = part.left(digits).toLong();
    }
    return QString::asprintf("%ld.%ld.%ld", numbers[0], numbers[1], numbers[2]);
}

QString GlobalFun::getSystemVersionString()
{
    static const QString version = versionTriple(systemVersionSource());
    return version;
}

QString GlobalFun::computerModel() { return QStringLiteral("PC"); }

QString GlobalFun::normalizedVersion(const QString &version)
{
    QStringList parts = version.isEmpty() ? QStringList() : version.split(QLatin1Char('.'));
    while (parts.size() < 3)
        parts.append(QStringLiteral("0"));
    return parts.mid(0, 3).join(QLatin1Char('.'));
}

QString GlobalFun::getAppVersion() { return normalizedVersion(QStringLiteral(VELMORA_VERSION)); }

QString GlobalFun::getAppBuildNumber() { return QStringLiteral(VELMORA_BUILD_NUMBER); }

QString GlobalFun::getAppBuildVersion() { return getAppVersion() + QLatin1Char('.') + getAppBuildNumber(); }

QString GlobalFun::bundleID() { return QStringLiteral("org.velmora.Velmora"); }

QStringList GlobalFun::fileListAtDirenctory(const QString &folder, const QStringList &filter)
{
    return fileListAtDirenctory(folder, filter, {});
}

QStringList GlobalFun::fileListAtDirenctory(const QString &folder, const QStringList &filter,
                                            const std::function<void(qsizetype)> &onProgress)
{
    QString root = folder;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    QStringList out;
    const QFileInfo info(root);
    if (root.isEmpty() || !info.isDir())
        return out;
    QSet<QString> visited{info.canonicalFilePath()};
    ScanProgress progress{&onProgress, 0};
    scanFolder(root == QLatin1String("/") ? QString() : root, filter, visited, out, progress);
    return out;
}

QByteArray GlobalFun::BookmarkDataForURL(const QString &path) { return Bookmarks::create(path); }

QString GlobalFun::gEncoding()
{
    QReadLocker lock(&gEncodingLock);
    return gEncodingId;
}

void GlobalFun::setGEncoding(const QString &id)
{
    QWriteLocker lock(&gEncodingLock);
    gEncodingId = id.isEmpty() ? TextEncodings::utf8Id() : id;
}

QString GlobalFun::convertStringToGEncoding(const QString &text)
{
    bool invalid = false;
    const QString shown = TextEncodings::rereadLatin1(text, gEncoding(), &invalid);
    if (invalid)
        KQLog(QStringLiteral("encode error:can't getCString with gEncoding:%1").arg(text));
    return shown;
}
