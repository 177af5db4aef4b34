#include "rename/RenameTokenEngine.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QTranslator>
#include <memory>

#include "platform/L10n.h"
#include "support/GlobalFun.h"

namespace {
const char *const kTokenKeys[RenameTokenEngine::TokenCount] = {
    "token_Filename",    "token_Title",       "token_TrackNumber",  "token_Artist",    "token_Album",
    "token_AlbumArtist", "token_Year",        "token_Genre",        "token_Publisher", "token_Composer",
    "token_Copyright",   "token_DateCreated", "token_DateModified",
};

struct Tables {
    QString language;
    QStringList texts;            // running language, by type
    QHash<QString, int> foreign;  // texts of the other languages -> type
};

// The token texts of every table Velmora ships for the rename area.
QHash<QString, int> textsOfOtherLanguages(const QString &running, const QStringList &runningTexts)
{
    QHash<QString, int> out;
    const QDir dir(QStringLiteral(":/i18n"));
    const QStringList names = dir.entryList({QStringLiteral("rename_*.qm")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString language = name.mid(7, name.size() - 7 - 3);
        if (language == running)
            continue;
        QTranslator tr;
        if (!tr.load(dir.filePath(name)))
            continue;
        for (int type = 0; type < RenameTokenEngine::TokenCount; ++type) {
            const QString text = tr.translate(nullptr, kTokenKeys[type]);
            // A text of the running language always means its own type.
            if (!text.isEmpty() && !runningTexts.contains(text) && !out.contains(text))
                out.insert(text, type);
        }
    }
    return out;
}

std::shared_ptr<const Tables> tables()
{
    static QMutex lock;
    static std::shared_ptr<const Tables> current;
    const QString language = L10n::currentLanguage();
    QMutexLocker guard(&lock);
    // Built once for the language Velmora runs in (tests switch languages).
    if (current && current->language == language)
        return current;
    auto t = std::make_shared<Tables>();
    t->language = language;
    for (const char *key : kTokenKeys)
        t->texts.append(L10n::text(key));
    t->foreign = textsOfOtherLanguages(language, t->texts);
    current = t;
    return current;
}

QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.mid(dot + 1) : QString();
}

QString baseOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.left(dot) : name;
}

QString dateText(const QDateTime &when, const QString &pattern)
{
    if (!when.isValid())
        return {};
    return QLocale::c().toString(when.toLocalTime(), pattern);
}
}  // namespace

QStringList RenameTokenEngine::tokenKeys()
{
    QStringList keys;
    for (const char *key : kTokenKeys)
        keys.append(QLatin1String(key));
    return keys;
}

QStringList RenameTokenEngine::tokenTexts() { return tables()->texts; }

QString RenameTokenEngine::tokenText(int type)
{
    const auto t = tables();
    return type >= 0 && type < t->texts.size() ? t->texts.at(type) : QString();
}

int RenameTokenEngine::getRenameTypeByStr(const QString &text)
{
    const auto t = tables();
    const qsizetype own = t->texts.indexOf(text);
    if (own >= 0)
        return int(own);
    return t->foreign.value(text, Literal);
}

bool RenameTokenEngine::isTagTokenField(const QString &text) { return getRenameTypeByStr(text) != Literal; }

QString RenameTokenEngine::defaultPattern()
{
    return QStringLiteral("%1,_,%2,_,%3").arg(tokenText(TrackNumber), tokenText(Artist), tokenText(Filename));
}

const QStringList &RenameTokenEngine::datePatterns()
{
    static const QStringList patterns{
        QStringLiteral("yyyy-MM-dd"),     QStringLiteral("yyyy/MM/dd"),       QStringLiteral("yy-MM-dd"),
        QStringLiteral("yy/MM/dd"),       QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy/MM/dd HH:mm"),
        QStringLiteral("yy-MM-dd HH:mm"), QStringLiteral("yy/MM/dd HH:mm"),
    };
    return patterns;
}

QString RenameTokenEngine::patternInRunningLanguage(const QString &pattern)
{
    const auto t = tables();
    QStringList pieces = pattern.split(QLatin1Char(','));
    for (QString &piece : pieces) {
        if (t->texts.contains(piece))
            continue;
        const auto it = t->foreign.constFind(piece);
        if (it != t->foreign.constEnd())
            piece = t->texts.at(it.value());
    }
    return pieces.join(QLatin1Char(','));
}

QString RenameTokenEngine::fileNameComponent(const QString &name)
{
    QString out = name;
    out.replace(QLatin1Char('/'), QLatin1Char('_'));
    out.replace(QChar(u'\0'), QLatin1Char('_'));
    return out;
}

QString RenameTokenEngine::getDestNameWithTokenString(const QString &pattern, const OrvaAudioFilePtr &file)
{
    if (!file)
        return {};
    const QStringList pieces = pattern.split(QLatin1Char(','));
    // The dates on disk; an unreadable file gives none.
    QFileInfo info(file->filePath());
    info.setCaching(false);
    const bool exists = info.exists();
    const QDateTime created = exists ? info.birthTime() : QDateTime();
    const QDateTime modified = exists ? info.lastModified() : QDateTime();

    file->convertToEncoding(GlobalFun::gEncoding());

    const QString name = file->fileName();
    const auto tagValue = [](QString v) { return v.replace(QLatin1Char('/'), QLatin1Char('_')); };
    QString result;
    for (const QString &piece : pieces) {
        switch (getRenameTypeByStr(piece)) {
        case Filename: result += baseOf(name); break;
        case Title: result += tagValue(file->title()); break;
        case TrackNumber: {
            const QString track = file->track();
            if (!track.isEmpty())
                result += tagValue(track.section(QLatin1Char('/'), 0, 0));
            break;
        }
        case Artist: result += tagValue(file->artist()); break;
        case Album: result += tagValue(file->album()); break;
        case AlbumArtist: result += tagValue(file->albumArtist()); break;
        case Year: result += tagValue(file->date()); break;
        case Genre: result += tagValue(file->genre()); break;
        case Publisher: result += tagValue(file->publisher()); break;
        case Composer: result += tagValue(file->composer()); break;
        case Copyright: result += tagValue(file->copyright()); break;
        case DateCreated: result += dateText(created, file->dateFmt()); break;
        case DateModified: result += dateText(modified, file->dateFmt()); break;
        default: result += piece; break;
        }
    }
    // Dates ("yyyy/MM/dd") and literal pieces may hold "/" as well.
    result = fileNameComponent(result);
    const QString extension = extensionOf(name);
    if (!extension.isEmpty() && !result.isEmpty())
        result += QLatin1Char('.') + extension;
    return result;
}
