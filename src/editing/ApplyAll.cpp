#include "editing/ApplyAll.h"

#include <limits>

namespace {
const QString kMapKey = QStringLiteral("MapKey");
const QString kString = QStringLiteral("String");
const QString kUseFilename = QStringLiteral("UseFilename");

QString fileNameWithoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// Through setInfoValue, not dicReadInfo(): that one reads a file's pictures
// in first, a megabyte a cover for every file of the library.
void writeField(OrvaAudioFile &file, const QString &field, const QVariant &value)
{
    const QString key = file.dicMap().value(field);
    if (key.isEmpty())
        return;  // this kind of file has no such field
    file.setInfoValue(key, value);
}

void removeField(OrvaAudioFile &file, const QString &field)
{
    const QString key = file.dicMap().value(field);
    if (!key.isEmpty())
        file.removeInfoValue(key);
}
}  // namespace

int ApplyAll::leadingInt(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < t.size() && t.at(i) >= QLatin1Char('0') && t.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (t.at(i).unicode() - u'0');
        if (value > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return int(negative ? -value : value);
}

QString ApplyAll::trackWithTotal(const QString &track, int total)
{
    const QStringList parts = track.split(QLatin1Char('/'));
    const int number = parts.size() <= 2 ? leadingInt(parts.first()) : 0;
    return QStringLiteral("%1/%2").arg(number).arg(total);
}

void ApplyAll::markShownFiles(const QList<OrvaAudioFilePtr> &shownFiles, bool trackAuto)
{
    for (const auto &file : shownFiles) {
        if (!file)
            continue;
        file->setBTrackNumAuto(trackAuto);
        file->setEncodingChanged(true);
    }
}

void ApplyAll::writeEntries(const QList<ApplyAllEntry> &entries, const QList<OrvaAudioFilePtr> &shownFiles)
{
    for (const ApplyAllEntry &entry : entries) {
        const QString field = entry.value(kMapKey).toString();
        if (field.isEmpty())
            continue;
        const bool hasValue = entry.contains(kString) && entry.value(kString).isValid();
        for (const auto &file : shownFiles) {
            if (!file)
                continue;
            // The file name stands in for the title whatever "String" holds, so a
            // title box ticked with "use file name" never empties the titles.
            if (field == QLatin1String("Title") && entry.value(kUseFilename).toBool()) {
                writeField(*file, QStringLiteral("Title"), fileNameWithoutExtension(file->fileName()));
            } else if (!hasValue) {
                removeField(*file, field);
            } else if (field == QLatin1String("TotalTrack")) {
                const int total = leadingInt(entry.value(kString).toString());
                if (total > 0)
                    writeField(*file, QStringLiteral("Track"), trackWithTotal(file->track(), total));
            } else {
                writeField(*file, field, entry.value(kString));
            }
            file->setEncodingChanged(true);
        }
    }
}

void applyAllEntries(const QList<ApplyAllEntry> &entries, const QList<OrvaAudioFilePtr> &shownFiles, bool trackAuto)
{
    ApplyAll::markShownFiles(shownFiles, trackAuto);
    ApplyAll::writeEntries(entries, shownFiles);
}
