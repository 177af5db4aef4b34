#include "platform/TextEncodings.h"

#include <QHash>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

namespace {
// Display name and ICU converter name. Entries whose converter does not open
// on this machine are left out of the catalogue.
struct Candidate {
    const char *name;
    const char *id;
};

constexpr Candidate kCandidates[] = {
    {"Unicode (UTF-8)", "UTF-8"},
    {"Unicode (UTF-16)", "UTF-16"},
    {"Unicode (UTF-16LE)", "UTF-16LE"},
    {"Unicode (UTF-16BE)", "UTF-16BE"},
    {"Unicode (UTF-32LE)", "UTF-32LE"},
    {"Unicode (UTF-32BE)", "UTF-32BE"},
    {"Western (ISO Latin 1)", "ISO-8859-1"},
    {"Western (Windows Latin 1)", "windows-1252"},
    {"Western (ISO Latin 9)", "ISO-8859-15"},
    {"Western (Mac OS Roman)", "macintosh"},
    {"Western (DOS Latin 1)", "ibm-850"},
    {"Western (DOS Latin US)", "ibm-437"},
    {"Western (ASCII)", "US-ASCII"},
    {"Western (ISO Latin 3)", "ISO-8859-3"},
    {"Chinese Simplified (GB 18030)", "GB18030"},
    {"Chinese Simplified (GBK)", "GBK"},
    {"Chinese Simplified (GB 2312)", "GB2312"},
    {"Chinese Simplified (HZ GB 2312)", "HZ"},
    {"Chinese Simplified (ISO 2022-CN)", "ISO-2022-CN"},
    {"Chinese Traditional (Big 5)", "Big5"},
    {"Chinese Traditional (Big 5 HKSCS)", "Big5-HKSCS"},
    {"Chinese Traditional (EUC)", "EUC-TW"},
    {"Japanese (Shift JIS)", "Shift_JIS"},
    {"Japanese (EUC)", "EUC-JP"},
    {"Japanese (ISO 2022-JP)", "ISO-2022-JP"},
    {"Korean (EUC)", "EUC-KR"},
    {"Korean (Windows, DOS)", "windows-949"},
    {"Korean (ISO 2022-KR)", "ISO-2022-KR"},
    {"Cyrillic (Windows)", "windows-1251"},
    {"Cyrillic (ISO 8859-5)", "ISO-8859-5"},
    {"Cyrillic (KOI8-R)", "KOI8-R"},
    {"Cyrillic (KOI8-U)", "KOI8-U"},
    {"Cyrillic (DOS)", "ibm-866"},
    {"Cyrillic (Mac OS)", "x-mac-cyrillic"},
    {"Greek (Windows)", "windows-1253"},
    {"Greek (ISO 8859-7)", "ISO-8859-7"},
    {"Greek (Mac OS)", "x-mac-greek"},
    {"Central European (ISO Latin 2)", "ISO-8859-2"},
    {"Central European (Windows Latin 2)", "windows-1250"},
    {"Central European (DOS Latin 2)", "ibm-852"},
    {"Central European (Mac OS)", "x-mac-centraleurroman"},
    {"Turkish (Windows Latin 5)", "windows-1254"},
    {"Turkish (ISO Latin 5)", "ISO-8859-9"},
    {"Turkish (Mac OS)", "x-mac-turkish"},
    {"Baltic (Windows)", "windows-1257"},
    {"Baltic (ISO Latin 4)", "ISO-8859-4"},
    {"Baltic (ISO Latin 7)", "ISO-8859-13"},
    {"Nordic (ISO Latin 6)", "ISO-8859-10"},
    {"Celtic (ISO Latin 8)", "ISO-8859-14"},
    {"Romanian (ISO Latin 10)", "ISO-8859-16"},
    {"Arabic (Windows)", "windows-1256"},
    {"Arabic (ISO 8859-6)", "ISO-8859-6"},
    {"Arabic (DOS)", "ibm-864"},
    {"Hebrew (Windows)", "windows-1255"},
    {"Hebrew (ISO 8859-8)", "ISO-8859-8"},
    {"Thai (Windows)", "windows-874"},
    {"Vietnamese (Windows)", "windows-1258"},
};

struct ConverterDeleter {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterDeleter>;

// Opens a converter that stops at the first invalid byte or unmappable
// character instead of substituting.
Converter openStrict(const QString &id)
{
    if (id.isEmpty())
        return {};
    const QByteArray name = id.toLatin1();
    UErrorCode err = U_ZERO_ERROR;
    Converter c(ucnv_open(name.constData(), &err));
    if (U_FAILURE(err) || !c)
        return {};
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err))
        return {};
    return c;
}

// Converters are not thread-safe; each thread keeps its own, reset per use.
UConverter *converterFor(const QString &id)
{
    thread_local QHash<QString, std::shared_ptr<UConverter>> cache;
    auto it = cache.find(id);
    if (it == cache.end()) {
        Converter c = openStrict(id);
        it = cache.insert(id, std::shared_ptr<UConverter>(c.release(), ConverterDeleter()));
    }
    UConverter *c = it.value().get();
    if (c)
        ucnv_reset(c);
    return c;
}

struct Catalogue {
    QList<TextEncodings::Entry> entries;
    QMap<QString, QString> byName;
};

const Catalogue &theCatalogue()
{
    static const Catalogue catalogue = [] {
        Catalogue c;
        for (const Candidate &cand : kCandidates) {
            const QString id = QString::fromLatin1(cand.id);
            if (!openStrict(id))
                continue;
            const QString name = QString::fromLatin1(cand.name);
            c.entries.append({name, id});
            c.byName.insert(name, id);
        }
        return c;
    }();
    return catalogue;
}
}  // namespace

const QList<TextEncodings::Entry> &TextEncodings::catalogue() { return theCatalogue().entries; }

const QMap<QString, QString> &TextEncodings::nameToId() { return theCatalogue().byName; }

QString TextEncodings::displayNameForId(const QString &id)
{
    const QByteArray wanted = id.toLatin1();
    QString found;
    // ICU's loose comparison, so "utf8" finds "UTF-8"; the later entry wins as in nameToId.
    for (const Entry &e : catalogue()) {
        if (ucnv_compareNames(e.id.toLatin1().constData(), wanted.constData()) == 0)
            found = e.displayName;
    }
    return found;
}

QString TextEncodings::utf8Id() { return QStringLiteral("UTF-8"); }

QString TextEncodings::latin1Id() { return QStringLiteral("ISO-8859-1"); }

bool TextEncodings::isAvailable(const QString &id) { return converterFor(id) != nullptr; }

std::optional<QString> TextEncodings::decode(const QByteArray &bytes, const QString &id)
{
    UConverter *c = converterFor(id);
    if (!c)
        return std::nullopt;
    if (bytes.isEmpty())
        return QString();
    // No converter yields more UTF-16 units than input bytes plus a pending state flush.
    QString out(bytes.size() + 4, Qt::Uninitialized);
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), bytes.constData(),
                                    int32_t(bytes.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(n);
        err = U_ZERO_ERROR;
        ucnv_reset(c);
        ucnv_toUChars(c, reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), bytes.constData(),
                      int32_t(bytes.size()), &err);
    }
    if (U_FAILURE(err))
        return std::nullopt;
    out.resize(n);
    return out;
}

std::optional<QByteArray> TextEncodings::encode(const QString &text, const QString &id)
{
    UConverter *c = converterFor(id);
    if (!c)
        return std::nullopt;
    if (text.isEmpty())
        return QByteArray();
    const auto *src = reinterpret_cast<const UChar *>(text.constData());
    QByteArray out(int(text.size()) * 4 + 16, Qt::Uninitialized);
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(c, out.data(), int32_t(out.size()), src, int32_t(text.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(n);
        err = U_ZERO_ERROR;
        ucnv_reset(c);
        ucnv_fromUChars(c, out.data(), int32_t(out.size()), src, int32_t(text.size()), &err);
    }
    if (U_FAILURE(err))
        return std::nullopt;
    out.resize(n);
    return out;
}

QString TextEncodings::rereadLatin1(const QString &text, const QString &id, bool *invalid)
{
    if (invalid)
        *invalid = false;
    if (text.isEmpty())
        return QString();
    QByteArray bytes;
    bytes.reserve(text.size());
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() > 0xff)
            return text;
        ascii = ascii && c.unicode() > 0 && c.unicode() < 0x80;
        bytes.append(char(c.unicode()));
    }
    if (ascii && id == utf8Id())
        return text;
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    const auto decoded = decode(bytes, id);
    if (!decoded) {
        if (invalid)
            *invalid = true;
        return text;
    }
    return decoded->isEmpty() ? text : *decoded;
}
