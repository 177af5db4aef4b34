// The library's keyword filter and sort over 100,000 files, against a plain
// loop that does the same case-insensitive comparisons over the same strings.
// Prints the median time of one filter pass (a keystroke) and of one sort,
// and the ratio of each to its plain loop (goal: at most 1.5).
//
//   filter_sort_bench [files]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "library/LibrarySearch.h"

namespace {

// Stands in for the engine's file: the same getters, texts held in memory.
struct Record {
    QString mFileName, mTitle, mArtist, mAlbum, mAlbumArtist, mComposer, mGenre, mDate, mPublisher;
    const QString &fileName() const { return mFileName; }
    const QString &title() const { return mTitle; }
    const QString &artist() const { return mArtist; }
    const QString &album() const { return mAlbum; }
    const QString &albumArtist() const { return mAlbumArtist; }
    const QString &composer() const { return mComposer; }
    const QString &genre() const { return mGenre; }
    const QString &date() const { return mDate; }
    const QString &publisher() const { return mPublisher; }
};
using RecordList = QList<std::shared_ptr<Record>>;

QString words(QRandomGenerator &rng, const QStringList &pool, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        QString w = pool.at(int(rng.bounded(qsizetype(pool.size()))));
        if (rng.bounded(3) == 0)
            w = w.toUpper();
        parts.append(w);
    }
    return parts.join(QLatin1Char(' '));
}

RecordList makeLibrary(int n)
{
    const QStringList pool = QStringLiteral(
        "four beat band night river blue stone silver morning city light dance heart fire rain "
        "summer shadow echo golden road wild moon sun dream love lost home sky ocean storm "
        "Über Café naïve Ærø Дорога 月光 夜曲 Señor Łódź")
                                 .split(QLatin1Char(' '));
    QRandomGenerator rng(20240611);
    RecordList lib;
    lib.reserve(n);
    for (int i = 0; i < n; ++i) {
        auto r = std::make_shared<Record>();
        r->mTitle = words(rng, pool, 1 + int(rng.bounded(4)));
        r->mArtist = rng.bounded(10) == 0 ? QString() : words(rng, pool, 1 + int(rng.bounded(3)));
        r->mAlbum = words(rng, pool, 1 + int(rng.bounded(3)));
        r->mFileName = QStringLiteral("%1 - %2.mp3").arg(i, 6, 10, QLatin1Char('0')).arg(r->mTitle);
        r->mDate = QString::number(1960 + rng.bounded(65));
        r->mGenre = words(rng, pool, 1);
        lib.append(std::move(r));
    }
    return lib;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

volatile qsizetype gSink = 0;  // keeps results alive so the loops are not optimised away

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(2, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    const RecordList library = makeLibrary(n);

    // The same strings, in plain arrays, for the plain loops.
    std::vector<QString> artists, titles;
    for (const auto &r : library) {
        artists.push_back(r->mArtist);
        titles.push_back(r->mTitle);
    }

    // Keystrokes: typing "beat" in the artist category, then a miss.
    const QStringList keystrokes = {QStringLiteral("b"), QStringLiteral("be"), QStringLiteral("bea"),
                                    QStringLiteral("beat"), QStringLiteral("beat b"), QStringLiteral("zzz")};
    const int rounds = 15;
    std::vector<double> filterNs, filterPlainNs;
    QElapsedTimer t;
    for (int round = 0; round < rounds; ++round) {
        for (const QString &kw : keystrokes) {
            t.start();
            const auto positions = LibrarySearch::filterPositions(library, LibrarySearch::FieldArtist, kw);
            const RecordList shown = LibrarySearch::pick(library, *positions);
            filterNs.push_back(double(t.nsecsElapsed()));
            gSink = gSink + shown.size();

            t.start();
            std::vector<int> plain;
            for (size_t i = 0; i < artists.size(); ++i) {
                if (!artists[i].isEmpty() && artists[i].contains(kw, Qt::CaseInsensitive))
                    plain.push_back(int(i));
            }
            filterPlainNs.push_back(double(t.nsecsElapsed()));
            gSink = gSink + qsizetype(plain.size());
            if (qsizetype(plain.size()) != shown.size()) {
                std::fprintf(stderr, "filter mismatch for %s\n", qPrintable(kw));
                return 1;
            }
        }
    }

    // One sort of the whole library by title, each from the same shuffled order.
    std::vector<double> sortNs, sortPlainNs;
    for (int round = 0; round < rounds; ++round) {
        RecordList items = library;
        items.detach();  // the library owns its list; copying it is not part of a sort
        const bool descending = round % 2 == 1;
        t.start();
        LibrarySearch::sortByField(items, LibrarySearch::FieldTitle, descending);
        sortNs.push_back(double(t.nsecsElapsed()));

        std::vector<QString> plain = titles;
        t.start();
        if (descending)
            std::stable_sort(plain.begin(), plain.end(),
                             [](const QString &a, const QString &b) { return QString::compare(b, a, Qt::CaseInsensitive) < 0; });
        else
            std::stable_sort(plain.begin(), plain.end(),
                             [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
        sortPlainNs.push_back(double(t.nsecsElapsed()));
        gSink = gSink + items.size() + qsizetype(plain.size());
        if (items.front()->mTitle.compare(plain.front(), Qt::CaseInsensitive) != 0) {
            std::fprintf(stderr, "sort mismatch\n");
            return 1;
        }
    }

    const double f = median(filterNs), fp = median(filterPlainNs);
    const double s = median(sortNs), sp = median(sortPlainNs);
    std::printf("files: %d\n", n);
    std::printf("filter pass (keystroke): median %.3f ms, plain loop %.3f ms, ratio %.2f (goal <= 1.5)\n", f / 1e6,
                fp / 1e6, f / fp);
    std::printf("sort by title:           median %.3f ms, plain loop %.3f ms, ratio %.2f (goal <= 1.5)\n", s / 1e6,
                sp / 1e6, s / sp);
    return 0;
}
