// XmlDocument, which every XML and HTML reply goes through: the input is
// parsed in each mode (strict, repairing, HTML), and every element is walked
// with the accessors the parsers use.
#include "FuzzSupport.h"

#include "platform/XmlDocument.h"

VELMORA_FUZZ_INIT

namespace {
// Adds up the sizes of what each accessor returns, so that every result is really read. A document
// that was refused adds nothing.
qsizetype walk(const QByteArray &body, XmlDocument::Mode mode)
{
    QString error;
    const XmlDocument doc = XmlDocument::parse(body, mode, &error);
    if (doc.isNull()) {
        // Holds for all three modes: a null document must come with a text in error.
        Fuzz::check(!error.isEmpty(), QStringLiteral("a refused document gave no reason"));
        return 0;
    }
    qsizetype total = doc.root().text().size();
    const QList<XmlNode> nodes = doc.select(QStringLiteral("//*"));
    int seen = 0;
    for (const XmlNode &n : nodes) {
        // The counter rises before the test, so 2000 elements are walked and the 2001st ends the
        // loop. This bounds the time spent on an input with very many tags.
        if (++seen > 2000)
            break;
        total += n.name().size() + n.text().size() + n.attribute(QStringLiteral("size")).size();
        total += n.attributes(QStringLiteral("id")).size() + n.hasAttribute(QStringLiteral("status"));
        const QList<XmlNode> kids = n.children();
        total += kids.size() + n.firstChild().name().size() + n.lastChild(QStringLiteral("URL")).text().size();
        for (const XmlNode &a : n.select(QStringLiteral("@*")))
            total += a.name().size() + a.text().size();
    }
    for (const XmlNode &n : doc.select(XmlDocument::anyNamespace(QStringLiteral("//lfm/album/image"))))
        total += n.text().size();
    return total;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Run run;
    // QByteArray copies the bytes, so the parser works on its own buffer and not on the fuzzer's.
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype total = 0;
    for (XmlDocument::Mode mode : {XmlDocument::Mode::Strict, XmlDocument::Mode::Recover, XmlDocument::Mode::Html})
        total += walk(body, mode);
    // A sum of sizes is not negative, so this gives 0, the value libFuzzer expects.
    return total < 0;
}
