// Filename to tag, apply to all: 5 rules over 100,000 library files, against a
// plain loop that runs the same ICU patterns over the same names (compiled
// once, no limits, nothing written anywhere).
//
// First the rules alone over the names; then the whole step through the
// filename-to-tag window (offscreen) over engine files in a library shown
// in a window: the worker's matching, the main thread's tag writes and status
// changes, the progress sheet, up to the save sheet opening. While the window
// runs, a 1 ms timer on the main thread measures the longest gap between two
// of its turns (how long the window would not answer). Nothing is saved.
//
//   filename_to_tag_bench [files=100000]
// Prints medians, the ratios to the plain loop (goal: at most 1.5) and the gap.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unicode/regex.h>
#include <unistd.h>
#include <vector>

#include "editing/EditorRules.h"
#include "editing/KQConfirmExportWndCtl.h"
#include "editing/KQFilenameToTagWndCtl.h"
#include "editing/NameToTagRules.h"
#include "library/KQLibraryViewController.h"
#include "library/KQLoadingWndCtl.h"
#include "library/KQMainWndHub.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"

namespace {

// Rules a user would keep for names like "0421 - Artist - Title (Night Remix) [1998]".
const QList<KQNameToTagItem> kRules = [] {
    auto r = [](const char *pattern, int type, bool ci = false) {
        KQNameToTagItem item;
        item.regularExpression = QString::fromUtf8(pattern);
        item.toTagType = type;
        item.caseInsensitive = ci;
        return item;
    };
    return QList<KQNameToTagItem>{r("^\\d+", NameToTag::TagTrackNumber), r("(?<= - ).+?(?= - )", NameToTag::TagArtist),
                                  r("(?<= - )[^-\\[(]+?(?= \\(| \\[|$)", NameToTag::TagTitle),
                                  r("(?<=\\()[^)]+ remix(?=\\))", NameToTag::TagComments, true),
                                  r("(?<=\\[)(19|20)\\d\\d(?=\\])", NameToTag::TagYear)};
}();

QStringList makeNames(int n)
{
    const QStringList pool =
        QStringLiteral("four beat band night river blue stone silver morning city light dance heart fire rain "
                       "summer shadow echo golden road wild moon sun dream love lost home sky ocean storm "
                       "Über Café naïve Ærø Дорога 月光 夜曲 Señor Łódź")
            .split(QLatin1Char(' '));
    QRandomGenerator rng(20240611);
    auto words = [&](int count) {
        QStringList parts;
        for (int i = 0; i < count; ++i)
            parts << pool.at(int(rng.bounded(qsizetype(pool.size()))));
        return parts.join(QLatin1Char(' '));
    };
    QStringList names;
    names.reserve(n);
    for (int i = 0; i < n; ++i) {
        QString name = QStringLiteral("%1 - %2 - %3")
                           .arg(i, 6, 10, QLatin1Char('0'))
                           .arg(words(1 + int(rng.bounded(2))), words(1 + int(rng.bounded(4))));
        if (rng.bounded(4) == 0)
            name += QStringLiteral(" (%1 Remix)").arg(words(1));
        if (rng.bounded(3) == 0)
            name += QStringLiteral(" [%1]").arg(1960 + rng.bounded(65));
        names << name;
    }
    return names;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

volatile qsizetype gSink = 0;

// The same patterns in a plain ICU loop: compiled once, first match of each
// taken out as text.
double plainLoop(const QStringList &names)
{
    QElapsedTimer t;
    t.start();
    std::vector<std::unique_ptr<icu::RegexMatcher>> matchers;
    std::vector<std::unique_ptr<icu::RegexPattern>> patterns;
    for (const KQNameToTagItem &rule : kRules) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError pe{};
        uint32_t flags = UREGEX_DOTALL | UREGEX_MULTILINE | (rule.caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0);
        const icu::UnicodeString p(false, reinterpret_cast<const UChar *>(rule.regularExpression.utf16()),
                                   int32_t(rule.regularExpression.size()));
        patterns.emplace_back(icu::RegexPattern::compile(p, flags, pe, status));
        matchers.emplace_back(patterns.back()->matcher(status));
    }
    qsizetype found = 0;
    for (const QString &name : names) {
        const icu::UnicodeString in(false, reinterpret_cast<const UChar *>(name.utf16()), int32_t(name.size()));
        for (auto &m : matchers) {
            UErrorCode status = U_ZERO_ERROR;
            m->reset(in);
            if (m->find(status)) {
                const QString text = name.mid(m->start(status), m->end(status) - m->start(status));
                found += text.size();
            }
        }
    }
    gSink = gSink + found;
    return double(t.nsecsElapsed());
}

double rulesAlone(const QStringList &names)
{
    QElapsedTimer t;
    t.start();
    NameToTag::RuleSet set(kRules);
    qsizetype found = 0;
    for (const QString &name : names) {
        const NameToTag::FileTags tags = set.match(name);
        found += tags.texts.size() + (tags.track >= 0 ? 1 : 0);
    }
    gSink = gSink + found;
    return double(t.nsecsElapsed());
}

class BenchHub : public KQMainWndHub {
public:
    QMainWindow *win = nullptr;
    KQLibraryViewController *lib = nullptr;
    KQLoadingWndCtl *loading = nullptr;
    KQConfirmExportWndCtl *save = nullptr;
    QWidget *window() const override { return win; }
    KQLibraryViewController *libViewCtl() const override { return lib; }
    KQLoadingWndCtl *loadWndCtl() const override { return loading; }
    KQConfirmExportWndCtl *confirmWndCtl() const override { return save; }
};

int controllerPart(const QStringList &names, int rounds)
{
    const int n = int(names.size());
    QTemporaryDir tmp;
    QStringList paths;
    paths.reserve(n);
    const QString src = QStringLiteral(VELMORA_BENCH_FIXTURES "/sample.mp3");
    for (int i = 0; i < n; ++i) {
        const QString dst = tmp.path() + QLatin1Char('/') + names.at(i) + QStringLiteral(".mp3");
        if (::link(QFile::encodeName(src).constData(), QFile::encodeName(dst).constData()) != 0
            && !QFile::copy(src, dst)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(dst));
            return 1;
        }
        paths << dst;
    }
    QTemporaryDir prefsDir;
    Preferences::useFileForTesting(prefsDir.filePath(QStringLiteral("bench.conf")));
    KQLogging::setSink([](const QString &) {});
    QMainWindow win;
    BenchHub hub;
    hub.win = &win;
    registerSharedMainWndController(&hub);
    hub.lib = new KQLibraryViewController;
    KQLoadingWndCtl loading;
    KQConfirmExportWndCtl save;
    save.setMainCtl(&hub);
    hub.loading = &loading;
    hub.save = &save;
    win.setCentralWidget(hub.lib);
    win.resize(900, 600);
    win.show();

    QElapsedTimer t;
    t.start();
    QSignalSpy imported(hub.lib, &KQLibraryViewController::importFinished);
    hub.lib->loadMediasWithPaths(paths, -1);
    if (!imported.wait(900000) || hub.lib->aryItems().size() != n) {
        std::fprintf(stderr, "import failed (%lld files)\n", (long long)hub.lib->aryItems().size());
        return 1;
    }
    std::printf("through the window over engine files (imported in %.1f s):\n", t.nsecsElapsed() / 1e9);
    hub.lib->selectRow(0);

    // The names as the window sees them, for the plain loop.
    QStringList shownNames;
    for (const OrvaAudioFilePtr &f : hub.lib->aryItems())
        shownNames << EditorRules::fileNameWithoutExtension(f->fileName());

    KQFilenameToTagWndCtl ctl;
    ctl.setMainCtl(&hub);
    ctl.window();
    for (int i = 0; i < kRules.size(); ++i) {
        ctl.addExpressionDown();
        ctl.tableViewSetObjectValue(kRules[i].regularExpression, KQNameToTagTableModel::ColExpression, i);
        ctl.tableViewSetObjectValue(kRules[i].caseInsensitive, KQNameToTagTableModel::ColArrow, i);
        ctl.tableViewSetObjectValue(kRules[i].toTagType, KQNameToTagTableModel::ColTag, i);
    }

    std::vector<double> ours, plain, gaps;
    for (int round = 0; round < rounds; ++round) {
        // Every round writes new texts: the fields the rules fill hold
        // something else before it (set outside the timing).
        const QString before = QStringLiteral("before round %1").arg(round);
        for (const OrvaAudioFilePtr &f : hub.lib->aryItems()) {
            f->setTitle(before);
            f->setArtist(before);
            f->setComment(before);
            f->setDate(before);
            f->setTrack(before);
            f->setStatus(OrvaAudioFile::StatusSaved);
        }
        ctl.setStrFileName(shownNames.first());
        ctl.reloadData();
        ctl.showWindow();
        QCoreApplication::processEvents();

        QElapsedTimer sinceTick;
        double longest = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
            longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        QSignalSpy finished(&ctl, &KQFilenameToTagWndCtl::applyToAllFinished);
        ticker.start();
        sinceTick.start();
        // The button's click runs the step; the ticker's first turn comes
        // only after it returns, so its own share counts in the gap.
        t.start();
        QTimer::singleShot(0, &ctl, [&ctl, &t] {
            t.start();
            ctl.applyToAllDown();
        });
        if (!finished.wait(900000) || !finished.first().first().toBool()) {
            std::fprintf(stderr, "the run did not complete\n");
            return 1;
        }
        const double ns = double(t.nsecsElapsed());
        QCoreApplication::processEvents();
        ticker.stop();
        ours.push_back(ns);
        gaps.push_back(longest);
        plain.push_back(plainLoop(shownNames));
        if (!save.window()->isVisible() || save.savingItmes().size() != n) {
            std::fprintf(stderr, "the save sheet did not open for every file\n");
            return 1;
        }
        save.cancelDown();
    }
    int changed = 0;
    for (const OrvaAudioFilePtr &f : hub.lib->aryItems())
        changed += f->status() == OrvaAudioFile::StatusModified ? 1 : 0;
    const double a = median(ours), b = median(plain);
    std::printf(
        "  apply to all, %d files, %d changed: median %8.1f ms, plain loop %8.1f ms, ratio %.2f (goal <= 1.5)\n", n,
        changed, a / 1e6, b / 1e6, a / b);
    std::printf("  longest main-thread gap during the step: median %.1f ms, worst %.1f ms\n", median(gaps),
                *std::max_element(gaps.begin(), gaps.end()));
    delete hub.lib;
    registerSharedMainWndController(nullptr);
    KQLogging::setSink(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    L10n::install(QStringLiteral("en"));
    const int n = argc > 1 ? std::max(2, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    const QStringList names = makeNames(n);
    std::printf("files: %d, rules: %lld\n", n, (long long)kRules.size());

    std::printf("rules alone over the names:\n");
    std::vector<double> ours, plain;
    for (int round = 0; round < 7; ++round) {
        ours.push_back(rulesAlone(names));
        plain.push_back(plainLoop(names));
    }
    const double a = median(ours), b = median(plain);
    std::printf(
        "  5 rules (limits set on every match): median %8.1f ms, plain loop %8.1f ms, ratio %.2f (goal <= 1.5)\n",
        a / 1e6, b / 1e6, a / b);

    return controllerPart(names, 3);
}
