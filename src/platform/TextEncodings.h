#pragma once
// The catalogue of text encodings Velmora offers, built from the ICU
// converters that open on this machine: display name -> identifier (the ICU
// converter name, e.g. "UTF-8", "windows-1252", "GB18030", "Shift_JIS").
// Display names carry group words ("Unicode (UTF-8)", "Western (ISO Latin 1)",
// "Chinese Simplified (GB 18030)", "Japanese (Shift JIS)", "Korean (EUC)",
// "Cyrillic (Windows)" ...). Decoding and encoding are strict: invalid bytes
// or unmappable characters fail instead of being replaced.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace TextEncodings {
struct Entry {
    QString displayName;
    QString id;
};
// Every entry, in catalogue order. Built once, thread-safe.
const QList<Entry> &catalogue();
// Display name -> identifier (a later entry with the same name wins).
const QMap<QString, QString> &nameToId();
QString displayNameForId(const QString &id);  // empty when unknown

QString utf8Id();     // "UTF-8"
QString latin1Id();   // "ISO-8859-1"

bool isAvailable(const QString &id);
std::optional<QString> decode(const QByteArray &bytes, const QString &id);
std::optional<QByteArray> encode(const QString &text, const QString &id);

// Text that was read as ISO Latin-1 read again in encoding `id`: its Latin-1
// bytes, up to a zero byte, decoded strictly. The text itself comes back when
// it holds a character outside Latin-1 (so it is no mis-read byte string),
// when the decoding is empty, or when the bytes are invalid in `id`; only the
// last sets `invalid`. Both the display of tags and the save use this one
// rule, so that a save writes what the editor showed.
QString rereadLatin1(const QString &text, const QString &id, bool *invalid = nullptr);
}  // namespace TextEncodings
