#include "support/GlobalFun.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QReadWriteLock>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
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

// One folder scan: the order of names, the entries met so far and the
// caller's say on going on.
struct Scan {
    const QStringList &filter;
    const std::function<bool(qsizetype)> &visit;
    QCollator collator;
    QSet<QString> visited;  // canonical paths of the folders scanned
    QStringList out;
    bool stopped = false;

    // Called for every entry and between the steps of a large sort, so that
    // the caller can show life and stop the scan within a few entries.
    bool goOn()
    {
        if (!stopped && visit && !visit(out.size()))
            stopped = true;
        return !stopped;
    }
};

// The locale whose rules order names: the user's, unless that is the "C"
// locale, whose collation compares code points and ignores numeric mode.
QLocale collationLocale()
{
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

// Sorts names as a file manager lists them. Sort keys make each comparison a
// byte compare; the sort runs in short steps with the caller asked between
// them, so a folder of a hundred thousand entries never goes quiet.
bool sortNames(QStringList &names, Scan &scan)
{
    const size_t n = size_t(names.size());
    if (n < 2)
        return true;
    std::vector<QCollatorSortKey> keys;
    keys.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (i % 256 == 0 && !scan.goOn())
            return false;
        keys.push_back(scan.collator.sortKey(names[qsizetype(i)]));
    }
    std::vector<qsizetype> order(n);
    std::iota(order.begin(), order.end(), 0);
    const auto less = [&](qsizetype a, qsizetype b) {
        const int c = keys[size_t(a)].compare(keys[size_t(b)]);
        // Names equal but for case keep one order from run to run.
        return c != 0 ? c < 0 : names[a] < names[b];
    };
    constexpr size_t kStep = 2048;
    for (size_t i = 0; i < n; i += kStep) {
        std::sort(order.begin() + qsizetype(i), order.begin() + qsizetype(std::min(n, i + kStep)), less);
        if (!scan.goOn())
            return false;
    }
    for (size_t width = kStep; width < n; width *= 2) {
        for (size_t i = 0; i + width < n; i += 2 * width) {
            std::inplace_merge(order.begin() + qsizetype(i), order.begin() + qsizetype(i + width),
                               order.begin() + qsizetype(std::min(n, i + 2 * width)), less);
            if (!scan.goOn())
                return false;
        }
    }
    QStringList sorted;
    sorted.reserve(qsizetype(n));
    for (size_t i = 0; i < n; ++i) {
        if (i % 4096 == 0 && !scan.goOn())
            return false;
        sorted.append(names[order[i]]);
    }
    names = std::move(sorted);
    return true;
}

bool matchesFilter(const QString &name, const QStringList &filter)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? name.mid(dot + 1) : QString();
    for (const QString &wanted : filter)
        if (ext.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// One level of `folder` (empty for the root): its matching files by name,
// then its subfolders by name, each followed at once by its own contents.
void scanFolder(const QString &folder, Scan &scan)
{
    QStringList files;
    QStringList folders;
    QHash<QString, QString> canonicalOf;  // subfolder name -> its canonical path
    QDirIterator it(folder.isEmpty() ? QStringLiteral("/") : folder,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        if (!scan.goOn())
            return;
        it.next();
        const QString name = it.fileName();
        const QFileInfo info(folder + QLatin1Char('/') + name);  // follows symbolic links
        if (!info.exists())
            continue;  // a broken link
        if (info.isDir()) {
            const QString canonical = info.canonicalFilePath();
            if (canonical.isEmpty())
                continue;
            folders.append(name);
            canonicalOf.insert(name, canonical);
        } else if (matchesFilter(name, scan.filter)) {
            files.append(name);
        }
    }
    if (!sortNames(files, scan) || !sortNames(folders, scan))
        return;
    scan.out.reserve(scan.out.size() + files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (i % 1024 == 0 && !scan.goOn())
            return;
        scan.out.append(folder + QLatin1Char('/') + files[i]);
    }
    for (const QString &name : std::as_const(folders)) {
        // Every folder once per scan, so link cycles end.
        const QString canonical = canonicalOf.value(name);
        if (scan.visited.contains(canonical))
            continue;
        scan.visited.insert(canonical);
        scanFolder(folder + QLatin1Char('/') + name, scan);
        if (scan.stopped)
            return;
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
                                            const std::function<bool(qsizetype)> &visit)
{
    QString root = folder;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    const QFileInfo info(root);
    if (root.isEmpty() || !info.isDir())
        return {};
    Scan scan{filter, visit, QCollator(collationLocale()), {info.canonicalFilePath()}, {}};
    scan.collator.setNumericMode(true);
    scan.collator.setCaseSensitivity(Qt::CaseInsensitive);
    scanFolder(root == QLatin1String("/") ? QString() : root, scan);
    return std::move(scan.out);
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
