#include "editing/EditorRules.h"

#include <algorithm>
#include <climits>

namespace EditorRules {

NumberPair splitNumberPair(const QString &tag)
{
    const QStringList parts = tag.split(u'/');
    if (parts.size() == 1)
        return {parts.at(0), QString()};
    if (parts.size() == 2)
        return {parts.at(0), parts.at(1)};
    return {};
}

int leadingInt(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c.unicode() - u'0');
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return int(negative ? -value : value);
}

QString composeNumber(const QString &numberText, const QString &totalText, std::optional<int> position)
{
    if (numberText.isEmpty())
        return QString();
    const int number = position ? *position : leadingInt(numberText);
    QString out = QString::asprintf("%02d", number);
    if (!totalText.isEmpty())
        out += QString::asprintf("/%d", leadingInt(totalText));
    return out;
}

bool numberTextSurvives(const QString &tag)
{
    if (tag.isEmpty())
        return true;
    auto digits = [](const QString &part) {
        const QString t = part.trimmed();
        if (t.isEmpty())
            return false;
        for (const QChar c : t)
            if (c < u'0' || c > u'9')
                return false;
        return true;
    };
    const QStringList parts = tag.split(u'/');
    if (parts.size() > 2 || !digits(parts.at(0)))
        return false;
    return parts.size() == 1 || parts.at(1).trimmed().isEmpty() || digits(parts.at(1));
}

QString fileNameWithoutExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0)
        return fileName;
    return fileName.left(dot);
}

const QStringList &id3v1Genres()
{
    static const QStringList genres = {
        QStringLiteral("Blues"),      QStringLiteral("Classic Rock"), QStringLiteral("Country"),
        QStringLiteral("Dance"),      QStringLiteral("Disco"),        QStringLiteral("Funk"),
        QStringLiteral("Grunge"),     QStringLiteral("Hip-Hop"),      QStringLiteral("Jazz"),
        QStringLiteral("Metal"),      QStringLiteral("New Age"),      QStringLiteral("Oldies"),
        QStringLiteral("Other"),      QStringLiteral("Pop"),          QStringLiteral("R&B"),
        QStringLiteral("Rap"),        QStringLiteral("Reggae"),       QStringLiteral("Rock"),
        QStringLiteral("Techno"),     QStringLiteral("Industrial"),   QStringLiteral("Alternative"),
        QStringLiteral("Ska"),        QStringLiteral("Death Metal"),  QStringLiteral("Pranks"),
        QStringLiteral("Soundtrack"), QStringLiteral("Euro-Techno"),  QStringLiteral("Ambient"),
        QStringLiteral("Trip-Hop"),   QStringLiteral("Vocal"),        QStringLiteral("Jazz+Funk"),
    };
    return genres;
}

EncodingGroups groupEncodingNames(const QStringList &names)
{
    EncodingGroups g;
    QStringList *lists[] = {&g.unicode, &g.chinese, &g.western, &g.japanese};
    const QString words[] = {QStringLiteral("Unicode"), QStringLiteral("Chinese"), QStringLiteral("Western"),
                             QStringLiteral("Japanese")};
    for (const QString &name : names) {
        bool grouped = false;
        for (int i = 0; i < 4; ++i) {
            if (name.contains(words[i], Qt::CaseInsensitive)) {
                lists[i]->append(name);
                grouped = true;
            }
        }
        if (!grouped)
            g.others.append(name);
    }
    auto byName = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    for (QStringList *l : {&g.unicode, &g.chinese, &g.japanese, &g.western, &g.others})
        std::sort(l->begin(), l->end(), byName);
    return g;
}

QString sizeText(qint64 bytes) { return QString::asprintf("%.1f MB", double(bytes) / 1000.0 / 1000.0); }

const char *channelsKey(int channels) { return channels > 1 ? "sum_stereo" : "sum_mono"; }

const QStringList &reencodedFields()
{
    static const QStringList fields{QStringLiteral("Title"),     QStringLiteral("Artist"),    QStringLiteral("Album"),
                                    QStringLiteral("Genre"),     QStringLiteral("Publisher"), QStringLiteral("Copyright"),
                                    QStringLiteral("Comment"),   QStringLiteral("Date"),      QStringLiteral("AlbumArtist"),
                                    QStringLiteral("Composer")};
    return fields;
}

QString summaryHeading(const QString &title, const QString &time, const QString &album, const QString &artist)
{
    return QStringLiteral("%1 (%2)\n%3\n%4").arg(title, time, album, artist);
}

}  // namespace EditorRules
