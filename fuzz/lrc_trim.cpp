// The lyric trimming rule on any text (as UTF-8): with trimming on, what is
// left holds no bracketed tag and no white space at its ends; off, the text
// comes back as it is. Lyrics come from replies of up to 8 MB, so the rule
// must stay fast on long texts as well (run with a large -max_len).
#include "FuzzSupport.h"

#include "online/OnlineRules.h"

VELMORA_FUZZ_INIT

namespace {
// The rule as first written, one tag at a time from the start (quadratic: only
// for short inputs), to check the one-pass form against.
QString reference(QString text)
{
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('['));
        if (open < 0)
            break;
        qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close >= 0 && close < open)
            close = text.indexOf(QLatin1Char(']'), open);
        if (close < 0)
            break;
        text.remove(open, close - open + 1);
    }
    return text.trimmed();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Run run;
    const QString lyric = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    Fuzz::check(OnlineRules::trimUselessInfoInLRC(lyric, false) == lyric,
                QStringLiteral("trimming off changed the text"));
    const QString trimmed = OnlineRules::trimUselessInfoInLRC(lyric, true);
    const qsizetype open = trimmed.indexOf(QLatin1Char('['));
    Fuzz::check(open < 0 || trimmed.indexOf(QLatin1Char(']'), open) < 0, QStringLiteral("a tag is left"));
    Fuzz::check(trimmed == trimmed.trimmed(), QStringLiteral("white space is left at an end"));
    Fuzz::check(trimmed.size() <= lyric.size(), QStringLiteral("trimming made the text longer"));
    if (lyric.size() <= 4096 && !lyric.isEmpty())
        Fuzz::check(trimmed == reference(lyric), QStringLiteral("the one-pass rule differs from tag by tag"));
    return 0;
}
