// The lyric trimming rule on the largest lyric a reply may carry (8 MB),
// against a plain copy of the same text: an ordinary LRC (a time tag per
// line) and a hostile one (a tag after every character). The rule must stay
// in proportion to the copy for both; figures vary with the machine's load.
#include <QElapsedTimer>
#include <QString>

#include <cstdio>

#include "online/OnlineRules.h"

namespace {
double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

void measure(const char *what, const QString &lyric)
{
    QElapsedTimer t;
    t.start();
    QString copy;
    copy.reserve(lyric.size());
    for (QChar c : lyric) {
        if (c != QLatin1Char('\r'))
            copy += c;
    }
    const double plain = msSince(t);
    t.restart();
    const QString trimmed = OnlineRules::trimUselessInfoInLRC(lyric, true);
    const double rule = msSince(t);
    std::printf("%-34s %4.1f M characters  trim %7.1f ms  plain copy %6.1f ms  ratio %4.1f  (%lld left, %lld copied)\n",
                what, double(lyric.size()) / 1e6, rule, plain, rule / plain, qlonglong(trimmed.size()),
                qlonglong(copy.size()));
}
}  // namespace

int main()
{
    const qsizetype size = 8 * 1000 * 1000;
    QString ordinary;
    for (int line = 0; ordinary.size() < size; ++line)
        ordinary += QStringLiteral("[%1:%2.00]A line of the song, number %3\n")
                        .arg(line / 60 % 100, 2, 10, QLatin1Char('0'))
                        .arg(line % 60, 2, 10, QLatin1Char('0'))
                        .arg(line);
    measure("ordinary LRC, a tag per line", ordinary);
    QString hostile;
    hostile.reserve(size);
    while (hostile.size() < size)
        hostile += QStringLiteral("a[0]");
    measure("hostile, a tag after every letter", hostile);
    return 0;
}
