// The library's keyword filter and sort over 100,000 files, against a plain
// loop that does the same case-insensitive comparisons over the same strings
// in the same run. Prints the median time of one filter pass (a keystroke)
// and of one sort, and the ratio of each to its plain loop (goal: at most 1.5).
//
// First the rules alone, over records that hold their texts; then the
// whole keystroke and sort through the library
// controller (offscreen) over engine files: the field getters, the shown
// list and the table reload included.
//
//   filter_sort_bench [files=100000]
#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "library/LibrarySearch.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <unistd.h>

#include "library/KQLibraryViewController.h"
#include "library/KQMainWndHub.h"
#include "platform/KQLog.h"
#include "platform/Preferences.h"

namespace {

// Stands in for the engine's file: the same getters, texts held in memory.
struct Record {
    // makeLibrary fills the file name, title, artist, album, genre and date; album artist,
    // composer and publisher stay empty.
    QString mFileName, mTitle, mArtist, mAlbum, mAlbumArtist, mComposer, mGenre, mDate, mPublisher;
    // The getters return references, so reading a field costs neither a string copy nor a
    // reference count change.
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

// Joins `count` random words from the pool with spaces; a word may repeat. The pool must not be
// empty, as the index is drawn from 0 to size - 1.
QString words(QRandomGenerator &rng, const QStringList &pool, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        QString w = pool.at(int(rng.bounded(qsizetype(pool.size()))));
        // About one word in three turns upper case, so "beat" and "BEAT" both occur and only a
        // case-insensitive comparison finds them all.
        if (rng.bounded(3) == 0)
            w = w.toUpper();
        parts.append(w);
    }
    return parts.join(QLatin1Char(' '));
}

// The fixed seed gives the same library for the same n on every run. All fields draw from one
// generator, so adding, dropping or reordering a draw changes every text after it.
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
        // About one artist in ten is empty, which puts files without the searched field into the
        // filter pass.
        r->mArtist = rng.bounded(10) == 0 ? QString() : words(rng, pool, 1 + int(rng.bounded(3)));
        r->mAlbum = words(rng, pool, 1 + int(rng.bounded(3)));
        // The padded index makes each name unique: record 42 starts with "000042 - ".
        // controllerPart relies on this, since it uses the name both as a path and as a lookup
        // key.
        r->mFileName = QStringLiteral("%1 - %2.mp3").arg(i, 6, 10, QLatin1Char('0')).arg(r->mTitle);
        // Years run from 1960 to 2024, as bounded(65) yields 0 to 64.
        r->mDate = QString::number(1960 + rng.bounded(65));
        r->mGenre = words(rng, pool, 1);
        lib.append(std::move(r));
    }
    return lib;
}

// Sorts its own copy, so the caller's samples keep their order. The list must not be empty. For an
// even count it takes the upper of the two middle values: 90 samples give index 45.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

volatile qsizetype gSink = 0;  // keeps results alive so the loops are not optimised away

// Keystrokes: typing "beat", then a longer keyword and a miss.
const QStringList kKeystrokes = {QStringLiteral("b"), QStringLiteral("be"), QStringLiteral("bea"),
                                 QStringLiteral("beat"), QStringLiteral("beat b"), QStringLiteral("zzz")};

// Collects positions, as the library's rule does, instead of merely counting, so that both sides
// pay for building a result. Callers use the returned count to check the library's answer.
qsizetype plainFilter(const std::vector<QString> &texts, const QString &kw)
{
    std::vector<int> plain;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!texts[i].isEmpty() && texts[i].contains(kw, Qt::CaseInsensitive))
            plain.push_back(int(i));
    }
    return qsizetype(plain.size());
}

// Returns nanoseconds. The texts come by value, so the copy is made before the timer starts and
// each call sorts from the caller's original order.
double plainSort(std::vector<QString> texts, bool descending)
{
    QElapsedTimer t;
    t.start();
    // Descending swaps the operands rather than reversing the result, so equal titles keep their
    // original order in both directions.
    if (descending)
        std::stable_sort(texts.begin(), texts.end(),
                         [](const QString &a, const QString &b) { return QString::compare(b, a, Qt::CaseInsensitive) < 0; });
    else
        std::stable_sort(texts.begin(), texts.end(),
                         [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    const double ns = double(t.nsecsElapsed());
    gSink = gSink + qsizetype(texts.size());
    return ns;
}

// Takes samples in nanoseconds and prints milliseconds. The ratio is that of the two medians:
// 6,000,000 against 5,000,000 ns prints 6.000 ms, 5.000 ms and 1.20.
void report(const char *what, const std::vector<double> &ours, const std::vector<double> &plain)
{
    const double a = median(ours), b = median(plain);
    std::printf("  %-34s median %8.3f ms, plain loop %8.3f ms, ratio %.2f (goal <= 1.5)\n", what, a / 1e6, b / 1e6,
                a / b);
}

// Does not own the window; window() returns null until `win` is set.
class BenchHub : public KQMainWndHub {
public:
    QMainWindow *win = nullptr;
    QWidget *window() const override { return win; }
};

// The same records as engine files in a library controller: hard links of one
// fixture named after the records, imported, then tagged in memory.
int controllerPart(const RecordList &library, int rounds)
{
    const int n = int(library.size());
    // Removes the folder with all its links when the function returns, on the error paths too.
    QTemporaryDir tmp;
    QStringList paths;
    paths.reserve(n);
    const QString src = QStringLiteral(VELMORA_BENCH_FIXTURES "/sample.mp3");
    for (int i = 0; i < n; ++i) {
        const QString dst = tmp.path() + QLatin1Char('/') + library[i]->mFileName;
        // A link needs no second copy of the audio data, which matters at 100,000 files. The copy
        // is tried only when linking fails, and the run stops only when both fail.
        if (::link(QFile::encodeName(src).constData(), QFile::encodeName(dst).constData()) != 0 && !QFile::copy(src, dst)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(dst));
            return 1;
        }
        paths << dst;
    }
    QTemporaryDir prefsDir;
    Preferences::useFileForTesting(prefsDir.filePath(QStringLiteral("bench.conf")));
    KQLogging::setSink([](const QString &) {});
    BenchHub hub;
    QMainWindow win;
    hub.win = &win;
    // The hub is registered, with its window set, before the controller is constructed.
    registerSharedMainWndController(&hub);
    auto *ctl = new KQLibraryViewController;
    // The window takes ownership of the controller here.
    win.setCentralWidget(ctl);
    win.resize(800, 600);
    win.show();
    QElapsedTimer t;
    t.start();
    QSignalSpy done(ctl, &KQLibraryViewController::importFinished);
    ctl->loadMediasWithPaths(paths, -1);
    // wait() runs the event loop until the signal comes, for ten minutes at most. A short import
    // also counts as a failure, because the figures are meant for n files.
    if (!done.wait(600000) || ctl->aryItems().size() != n) {
        std::fprintf(stderr, "import failed (%lld files)\n", (long long)ctl->aryItems().size());
        return 1;
    }
    std::printf("controller over engine files (imported in %.1f s):\n", t.nsecsElapsed() / 1e9);
    // Matching by name keeps the tagging independent of the order of aryItems(). The raw pointers
    // stay valid because `library` holds the records throughout.
    QHash<QString, const Record *> byName;
    for (const auto &r : library)
        byName.insert(r->mFileName, r.get());
    std::vector<QString> artists, names, titles;
    for (const OrvaAudioFilePtr &f : ctl->aryItems()) {
        // fileName() must give the name with its extension, exactly as in the record: value()
        // returns null for an unknown key.
        const Record *r = byName.value(f->fileName());
        f->setArtist(r->mArtist);
        f->setTitle(r->mTitle);
        // Read back from the engine file, so the plain loops compare the very texts the controller
        // works on.
        artists.push_back(f->artist());
        names.push_back(f->fileName());
        titles.push_back(f->title());
    }

    // setSearchCategoryFrom takes an action, not a field, so each action carries its field number
    // as data.
    QAction categoryArtist, categoryName;
    categoryArtist.setData(int(LibrarySearch::FieldArtist));
    categoryName.setData(int(LibrarySearch::FieldFileName));
    for (auto [label, category, texts] : {std::tuple{"keystroke, artist category:", &categoryArtist, &artists},
                                          std::tuple{"keystroke, file name category:", &categoryName, &names}}) {
        ctl->setSearchCategoryFrom(category);
        std::vector<double> ours, plain;
        for (int round = 0; round < rounds; ++round) {
            for (const QString &kw : kKeystrokes) {
                t.start();
                // The result is read right after this call, so the count check holds only if
                // filtering runs inside setText. QLineEdit signals no change for an equal text;
                // neighbouring keywords differ, also from "zzz" back to "b" in the next round.
                ctl->searchField()->setText(kw);
                ours.push_back(double(t.nsecsElapsed()));
                t.start();
                const qsizetype hits = plainFilter(*texts, kw);
                plain.push_back(double(t.nsecsElapsed()));
                // A null filtered list counts as no rows shown.
                const qsizetype shown = ctl->filteredItems() ? ctl->filteredItems()->size() : 0;
                if (hits != shown) {
                    std::fprintf(stderr, "filter mismatch for %s: %lld against %lld\n", qPrintable(kw),
                                 (long long)shown, (long long)hits);
                    return 1;
                }
            }
        }
        report(label, ours, plain);
    }
    // Lifts the last keyword, "zzz", before the sorts are timed.
    ctl->searchField()->clear();

    std::vector<double> ours, plain;
    for (int round = 0; round < rounds; ++round) {
        // Even rounds sort ascending and odd rounds descending, so no two sorts in a row ask for
        // the same order.
        const bool descending = round % 2 == 1;
        t.start();
        ctl->sortLibrary(LibrarySearch::FieldTitle, descending);
        ours.push_back(double(t.nsecsElapsed()));
        plain.push_back(plainSort(titles, descending));
    }
    report("sort by title (whole library):", ours, plain);
    // The controller goes while its hub is still registered. The hub is a local, so it must be
    // unregistered before the function returns.
    delete ctl;
    registerSharedMainWndController(nullptr);
    KQLogging::setSink(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which loads the platform plugin. A value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // An argument that is not a number reads as 0 and is raised to 2.
    const int n = argc > 1 ? std::max(2, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    const int rounds = 15;
    const RecordList library = makeLibrary(n);
    std::printf("files: %d\n", n);

    // The same strings, in plain arrays, for the plain loops.
    std::vector<QString> artists, titles;
    // QString shares its data when copied, so these arrays point at the same characters as the
    // records.
    for (const auto &r : library) {
        artists.push_back(r->mArtist);
        titles.push_back(r->mTitle);
    }

    std::printf("rules over records:\n");
    std::vector<double> filterNs, filterPlainNs;
    QElapsedTimer t;
    for (int round = 0; round < rounds; ++round) {
        for (const QString &kw : kKeystrokes) {
            t.start();
            const auto positions = LibrarySearch::filterPositions(library, LibrarySearch::FieldArtist, kw);
            // Building the shown list is timed along with the matching, though the plain loop only
            // collects positions.
            const RecordList shown = LibrarySearch::pick(library, *positions);
            filterNs.push_back(double(t.nsecsElapsed()));
            // Both sides run back to back for each keyword, so a change in the machine's load
            // tends to touch both.
            t.start();
            const qsizetype hits = plainFilter(artists, kw);
            filterPlainNs.push_back(double(t.nsecsElapsed()));
            // A ratio means nothing if the two sides find different files, so a differing count
            // ends the run.
            if (hits != shown.size()) {
                std::fprintf(stderr, "filter mismatch for %s\n", qPrintable(kw));
                return 1;
            }
        }
    }
    report("filter pass (keystroke), artist:", filterNs, filterPlainNs);

    // One sort of the whole library by title, each from the same order.
    std::vector<double> sortNs, sortPlainNs;
    for (int round = 0; round < rounds; ++round) {
        // Only the list is copied; the records stay shared. Sorting `items` leaves `library` in
        // its first order for the next round.
        RecordList items = library;
        items.detach();  // the library owns its list; copying it is not part of a sort
        const bool descending = round % 2 == 1;
        t.start();
        LibrarySearch::sortByField(items, LibrarySearch::FieldTitle, descending);
        sortNs.push_back(double(t.nsecsElapsed()));
        sortPlainNs.push_back(plainSort(titles, descending));
        gSink = gSink + items.size();
    }
    report("sort by title:", sortNs, sortPlainNs);

    // A non-zero result from the controller part becomes the exit code.
    if (const int rc = controllerPart(library, 5))
        return rc;
    return 0;
}
