#include "rename/RenameNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <sys/stat.h>
#include <unistd.h>

bool RenameNaming::isUsableName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

qsizetype RenameNaming::nameBytes(const QString &name) { return QFile::encodeName(name).size(); }

int RenameNaming::nameMax(const QString &folder)
{
    const long max = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return max > 0 && max < 65536 ? int(max) : 255;
}

namespace {
// The longest start of `text` that takes at most `room` bytes, in whole
// user-perceived characters; when not even the first one fits (a letter
// under hundreds of accents), in whole code points.
QString leadingPart(const QString &text, qsizetype room)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    qsizetype used = 0;
    for (qsizetype to = finder.toNextBoundary(); to > 0; to = finder.toNextBoundary()) {
        const qsizetype bytes = RenameNaming::nameBytes(text.mid(cut, to - cut));
        if (used + bytes > room)
            break;
        used += bytes;
        cut = to;
    }
    if (cut == 0) {
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const qsizetype bytes = RenameNaming::nameBytes(text.mid(i, len));
            if (used + bytes > room)
                break;
            used += bytes;
            i += len;
            cut = i;
        }
    }
    return text.left(cut);
}
}  // namespace

QString RenameNaming::shortenName(const QString &name, const QString &extension, int budget)
{
    if (nameBytes(name) <= budget)
        return name;
    const QString tail = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    if (!tail.isEmpty() && name.endsWith(tail) && nameBytes(tail) < budget) {
        const QString kept = leadingPart(name.left(name.size() - tail.size()), budget - nameBytes(tail));
        // An extension that leaves no room for the name itself is cut with
        // it, rather than leaving a name that is only the extension.
        if (!kept.isEmpty())
            return kept + tail;
    }
    return leadingPart(name, budget);
}

QString RenameNaming::fitNameToFolder(const QString &name, const QString &extension, int maxBytes)
{
    if (nameBytes(name) <= maxBytes)
        return name;
    return shortenName(name, extension, maxBytes - kCounterRoom);
}

bool RenameNaming::isSameFolder(const QString &a, const QString &b)
{
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

RenameNaming::Plan RenameNaming::planRename(const QString &builtName, const QString &currentPath,
                                            const QString &outputFolder)
{
    Plan plan;
    const QFileInfo current(currentPath);
    const QString ownFolder = current.absolutePath();
    plan.folder = outputFolder.isEmpty() ? ownFolder : outputFolder;
    if (builtName.isEmpty()) {
        plan.outcome = Plan::SkipEmpty;
        return plan;
    }
    if (!isUsableName(builtName)) {
        plan.outcome = Plan::SkipUnusable;
        return plan;
    }
    const QString currentName = current.fileName();
    const qsizetype dot = currentName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? currentName.mid(dot + 1) : QString();
    plan.name = fitNameToFolder(builtName, extension, nameMax(plan.folder));
    plan.shortened = plan.name != builtName;
    if (!isUsableName(plan.name)) {
        plan.outcome = Plan::SkipUnusable;  // cut down to "." or ".."
        return plan;
    }
    const bool stays = outputFolder.isEmpty() || isSameFolder(outputFolder, ownFolder);
    plan.outcome = stays && plan.name == currentName ? Plan::SkipSame : Plan::Rename;
    return plan;
}
