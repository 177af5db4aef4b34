// Tag text read as ISO Latin-1 and shown again in a legacy encoding
// (GlobalFun::convertStringToGEncoding), over every encoding of the
// catalogue, and the strict conversions beneath it. The input is taken as
// Latin-1 characters (a mis-read byte string) and as UTF-16 (text that may
// be none).
#include "FuzzSupport.h"

#include "platform/TextEncodings.h"
#include "support/GlobalFun.h"

VELMORA_FUZZ_INIT

namespace {
void checkText(const QString &text, const QByteArray &raw)
{
    bool latin1 = true;
    for (QChar c : text)
        latin1 = latin1 && c.unicode() <= 0xFF;
    QByteArray bytes = text.toLatin1();
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0)
        bytes.truncate(zero);

    for (const TextEncodings::Entry &e : TextEncodings::catalogue()) {
        GlobalFun::setGEncoding(e.id);
        const QString shown = GlobalFun::convertStringToGEncoding(text);
        if (!latin1 || text.isEmpty()) {
            Fuzz::check(shown == text, QStringLiteral("%1 changed text that is no Latin-1 byte string").arg(e.id));
            continue;
        }
        Fuzz::check(!shown.isEmpty(), QStringLiteral("%1 made a text empty").arg(e.id));
        if (shown != text) {
            // Anything shown differently is exactly the strict decoding.
            const std::optional<QString> decoded = TextEncodings::decode(bytes, e.id);
            Fuzz::check(decoded && *decoded == shown, QStringLiteral("%1 showed text it does not decode to").arg(e.id));
            // What the editor shows and a save writes back as 8-bit text reads
            // the same again.
            if (const std::optional<QByteArray> encoded = TextEncodings::encode(shown, e.id)) {
                const std::optional<QString> again = TextEncodings::decode(*encoded, e.id);
                Fuzz::check(again && *again == shown, QStringLiteral("%1 does not read back what it wrote").arg(e.id));
            }
        }
        // The raw conversions take any bytes, zero bytes included.
        if (const std::optional<QString> any = TextEncodings::decode(raw, e.id))
            TextEncodings::encode(*any, e.id);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Run run;
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    checkText(QString::fromLatin1(raw), raw);
    checkText(QString(reinterpret_cast<const QChar *>(raw.constData()), raw.size() / 2), raw);
    return 0;
}
