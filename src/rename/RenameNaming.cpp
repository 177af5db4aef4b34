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

QString RenameNaming::shortenName(const QString &name, const QString &extension, int budget)
{
    if (nameBytes(name) <= budget)
        return name;
    const QString tail = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    const bool keepsTail = !tail.isEmpty() && name.endsWith(tail) && nameBytes(tail) < budget;
    const QString base = keepsTail ? name.left(name.size() - tail.size()) : name;
    const qsizetype room = budget - (keepsTail ? nameBytes(tail) : 0);

    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, base);
    qsizetype cut = 0;
    qsizetype used = 0;
    qsizetype from = 0;
    for (qsizetype to = finder.toNextBoundary(); to > 0; to = finder.toNextBoundary()) {
        const qsizetype bytes = nameBytes(base.mid(from, to - from));
        if (used + bytes > room)
            break;
        used += bytes;
        cut = to;
        from = to;
    }
    return base.left(cut) + (keepsTail ? tail : QString());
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
    const bool stays = outputFolder.isEmpty() || isSameFolder(outputFolder, ownFolder);
    plan.outcome = stays && plan.name == currentName ? Plan::SkipSame : Plan::Rename;
    return plan;
}
