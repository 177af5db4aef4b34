#pragma once
// Pure rules of the tag editor, summary and encoding menu: no widgets here, so
// they can be checked from tables.
#include <QString>
#include <QStringList>
#include <optional>

namespace EditorRules {

// "5/12" -> {"5", "12"}; "5" -> {"5", ""}; "", "1/2/3" -> {"", ""}.
struct NumberPair {
    QString number;
    QString total;
};
NumberPair splitNumberPair(const QString &tag);

// The integer a text starts with, the way people type numbers: leading blanks
// and a sign are accepted, anything after the digits is ignored; a text
// without a leading number gives 0. Saturates instead of overflowing.
int leadingInt(const QString &text);

// The track or disc text written into a tag. No number text gives the empty
// text (a total alone is dropped). The number is the leading integer of the
// text, or `position` when one is given (auto-numbering), at least two
// digits; a non-empty total is appended as "/<its leading integer>".
QString composeNumber(const QString &numberText, const QString &totalText, std::optional<int> position = std::nullopt);

// Whether showing `tag` in the number and total fields and composing it back
// keeps what it says: empty, or a number of digits with an optional total of
// digits ("5", "05/12"). "A1", "1/2/3" and "/12" would come back as "00", ""
// and "", so a file whose fields were left alone keeps such a tag as it is.
bool numberTextSurvives(const QString &tag);

// "Song A.mp3" -> "Song A"; "a.b.flac" -> "a.b"; "noext" -> "noext"; ".mp3" -> ".mp3".
QString fileNameWithoutExtension(const QString &fileName);

// The fields the tag editor shows re-read in the chosen legacy encoding
// (grouping and the numbers are shown as stored). A save re-reads exactly
// these, so that it writes what the editor showed.
const QStringList &reencodedFields();

// ID3v1 genres 0..29, "Blues" .. "Jazz+Funk", in table order.
const QStringList &id3v1Genres();

// The five groups of the encoding menu. A name lands in every group whose word
// it contains (ignoring case); Others holds the names of no group. Each list
// is sorted case-insensitively.
struct EncodingGroups {
    QStringList unicode;
    QStringList chinese;
    QStringList japanese;
    QStringList western;
    QStringList others;
};
EncodingGroups groupEncodingNames(const QStringList &names);

// Summary panel texts.
QString sizeText(qint64 bytes);         // decimal megabytes, "%.1f MB"
const char *channelsKey(int channels);  // "sum_stereo" above one channel, else "sum_mono"
QString summaryHeading(const QString &title, const QString &time, const QString &album, const QString &artist);

}  // namespace EditorRules
