// Save-all speed. First 2,000 one-second files written by the save
// controller's run (in place, pause 0, crash-safe writes through the engine,
// the files shown in a library table with the progress sheet up) against
// writing the same tags with a plain TagLib loop over copies of the same
// files, and against the engine's own save loop.
//
// Then a second Save All of the same files, which finds nothing to write.
// Then real-size files, where a save's cost grows with the file: 4-minute
// tracks of each format made by ffmpeg from pink noise (or the folder given
// with --real, holding sample.mp3, sample.flac, sample.m4a, sample.ogg). The
// first save (files fresh from ffmpeg, which must grow) and the second save
// (files saved once, whose new tags fit) are timed for a plain TagLib loop,
// the same loop with an fsync after each file (the durability floor), the
// engine's save loop (files opened beforehand, as a library holds them) and
// the Velmora save-all run; the first save also against cp + fsync.
//
//   save_bench [FIXTURES_DIR] [--files N] [--real DIR] [--copies N]
// --files 0 leaves out the first part. The last line is the second save's
// ratio plain+fsync / engine over all formats (goal: at least 0.5).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include "RealSizeFiles.h"

#include "editing/KQConfirmExportWndCtl.h"
#include "editing/SaveKeys.h"
#include "engine/OrvaAudioFile.h"
#include "library/KQLibraryViewController.h"
#include "library/KQLoadingWndCtl.h"
#include "library/KQMainWndHub.h"
#include "platform/Alert.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"

using namespace Qt::StringLiterals;

namespace {
const QStringList kFormats{u"mp3"_s, u"flac"_s, u"m4a"_s, u"ogg"_s};

struct Tags {
    QString title, artist, album, comment;
    unsigned track;
};
Tags tagsFor(int i)
{
    return {u"Bench title %1"_s.arg(i), u"Bench Artist"_s, u"Bench Album"_s, u"Written by the bench"_s,
            unsigned(i % 20 + 1)};
}

QStringList makeCopies(const QString &fixtures, const QString &folder, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString ext = kFormats.at(i % kFormats.size());
        const QString path = u"%1/b%2.%3"_s.arg(folder).arg(i, 4, 10, QLatin1Char('0')).arg(ext);
        if (!QFile::copy(fixtures + u"/sample."_s + ext, path))
            return {};
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        paths << path;
    }
    return paths;
}

TagLib::String tl(const QString &s) { return TagLib::String(s.toUtf8().constData(), TagLib::String::UTF8); }

// The hub as the application has it during a save: a shown main window with
// the library table holding the files, and the progress sheet, so the run's
// main-thread share (status changes repainting rows, progress) is timed too.
class BenchHub : public KQMainWndHub {
public:
    BenchHub()
    {
        mWindow.resize(900, 600);
        mLibrary = new KQLibraryViewController(&mWindow);
        mWindow.show();
    }
    QWidget *window() const override { return const_cast<QWidget *>(&mWindow); }
    KQLibraryViewController *libViewCtl() const override { return mLibrary; }
    KQLoadingWndCtl *loadWndCtl() const override { return const_cast<KQLoadingWndCtl *>(&mLoading); }

private:
    QWidget mWindow;
    KQLibraryViewController *mLibrary = nullptr;
    KQLoadingWndCtl mLoading;
};
}  // namespace

// --- real-size files -------------------------------------------------------

struct Timing {
    QMap<QString, double> ms;  // per format, summed over its copies
    double all() const
    {
        double t = 0;
        for (double v : ms)
            t += v;
        return t;
    }
};

QString extOf(const QString &path) { return QFileInfo(path).suffix(); }

bool fsyncPath(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

QString titleFor(int round, int i)
{
    return round == 1 ? u"First save %1"_s.arg(i) : u"Save %1, a new title%2 %3"_s.arg(round).arg(QString(round % 3, u'!')).arg(i);
}

bool plainLoop(const QStringList &paths, int round, bool withFsync, Timing &t)
{
    for (int i = 0; i < paths.size(); ++i) {
        QElapsedTimer clock;
        clock.start();
        {
            TagLib::FileRef ref(QFile::encodeName(paths.at(i)).constData(), false);
            if (ref.isNull())
                return false;
            ref.tag()->setTitle(tl(titleFor(round, i)));
            ref.tag()->setArtist(tl(u"Bench Artist"_s));
            ref.tag()->setComment(tl(u"Saved by the bench, round %1"_s.arg(round)));
            if (!ref.save())
                return false;
        }
        if (withFsync && !fsyncPath(paths.at(i)))
            return false;
        t.ms[extOf(paths.at(i))] += double(clock.nsecsElapsed()) / 1e6;
    }
    return true;
}

void editFile(OrvaAudioFile &f, int round, int i)
{
    f.setTitle(titleFor(round, i));
    f.setArtist(u"Bench Artist"_s);
    f.setComment(u"Saved by the bench, round %1"_s.arg(round));
}

bool engineLoop(const QList<OrvaAudioFilePtr> &files, int round, Timing &t)
{
    for (int i = 0; i < files.size(); ++i) {
        editFile(*files.at(i), round, i);
        QElapsedTimer clock;
        clock.start();
        QString error;
        if (!files.at(i)->saveNew(files.at(i)->filePath(), &error)) {
            std::fprintf(stderr, "save_bench: %s\n", qPrintable(error));
            return false;
        }
        t.ms[extOf(files.at(i)->filePath())] += double(clock.nsecsElapsed()) / 1e6;
    }
    return true;
}

// cp + fsync of each file into `folder`: what writing a whole file costs.
bool copyLoop(const QStringList &paths, const QString &folder, Timing &t)
{
    for (const QString &p : paths) {
        QElapsedTimer clock;
        clock.start();
        const int in = ::open(QFile::encodeName(p).constData(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(QFile::encodeName(QDir(folder).filePath(QFileInfo(p).fileName())).constData(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (in < 0 || out < 0)
            return false;
        struct stat st {};
        ::fstat(in, &st);
        for (off_t left = st.st_size; left > 0;) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
            if (n <= 0)
                return false;
            left -= n;
        }
        const bool ok = ::fsync(out) == 0;
        ::close(in);
        ::close(out);
        if (!ok)
            return false;
        t.ms[extOf(p)] += double(clock.nsecsElapsed()) / 1e6;
    }
    return true;
}

QStringList copiesOf(const QString &samples, const QString &folder, int copies)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int c = 0; c < copies; ++c) {
        for (const QString &ext : RealSize::formats()) {
            const QString path = u"%1/r%2.%3"_s.arg(folder).arg(c).arg(ext);
            if (!QFile::copy(samples + u"/sample."_s + ext, path))
                return {};
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            paths << path;
        }
    }
    return paths;
}

qint64 sizeOf(const QStringList &paths, const QString &ext)
{
    qint64 total = 0;
    for (const QString &p : paths)
        total += extOf(p) == ext ? QFileInfo(p).size() : 0;
    return total;
}

int realSizeBench(const QString &samples, const QString &work, int copies, QTextStream &out)
{
    const QStringList plain = copiesOf(samples, work + u"/plain"_s, copies);
    const QStringList plainSync = copiesOf(samples, work + u"/plainsync"_s, copies);
    const QStringList engine = copiesOf(samples, work + u"/engine"_s, copies);
    const QStringList run = copiesOf(samples, work + u"/run"_s, copies);
    if (plain.isEmpty() || plainSync.isEmpty() || engine.isEmpty() || run.isEmpty())
        return 2;
    QMap<QString, qint64> before;
    for (const QString &ext : RealSize::formats())
        before[ext] = sizeOf(engine, ext);
    ::sync();  // the copies' own writing is not timed in what comes next

    QList<OrvaAudioFilePtr> engineFiles;
    for (const QString &p : engine)
        engineFiles << OrvaAudioFileMgr::createAudioFileWithPath(p);
    for (const auto &f : engineFiles) {
        if (!f)
            return 3;
    }
    BenchHub hub;
    {
        QSignalSpy imported(hub.libViewCtl(), &KQLibraryViewController::importFinished);
        hub.libViewCtl()->loadMediasWithPaths(run, -1);
        if (!imported.wait(600000) || hub.libViewCtl()->aryItems().size() != run.size())
            return 3;
    }
    const QList<OrvaAudioFilePtr> runItems = hub.libViewCtl()->aryItems();
    auto saveAll = [&](int round, Timing &t) {
        for (int i = 0; i < runItems.size(); ++i) {
            editFile(*runItems.at(i), round, i);
            runItems.at(i)->setStatus(OrvaAudioFile::StatusModified);
        }
        KQConfirmExportWndCtl save;
        save.setMainCtl(&hub);
        save.startWithItems(runItems, true);
        QSignalSpy done(&save, &KQConfirmExportWndCtl::saveRunFinished);
        QElapsedTimer clock;
        clock.start();
        save.saveDown();
        if (!done.wait(1200000))
            return false;
        // The run writes one file after the other: its time is shared out
        // by the formats' share of the engine loop's time.
        t.ms[u"all"_s] = double(clock.nsecsElapsed()) / 1e6;
        for (const auto &f : runItems) {
            if (f->status() != OrvaAudioFile::StatusSaved)
                return false;
        }
        return true;
    };

    Timing cp, p1, s1, e1, r1, p2, s2, e2, r2;
    QTemporaryDir cpDir;
    if (!copyLoop(engine, cpDir.path(), cp))
        return 3;
    ::sync();
    if (!plainLoop(plain, 1, false, p1) || !plainLoop(plainSync, 1, true, s1) || !engineLoop(engineFiles, 1, e1)
        || !saveAll(1, r1))
        return 3;
    ::sync();
    // The second save is timed over several rounds (each a new title of a
    // new length), the loops taking turns, and each loop's fastest round per
    // format counts: the machine is shared, and a round slowed down by
    // someone else's work says nothing about the save.
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        Timing p, sy, e, r;
        if (!plainLoop(plain, 2 + round, false, p) || !plainLoop(plainSync, 2 + round, true, sy)
            || !engineLoop(engineFiles, 2 + round, e) || !saveAll(2 + round, r))
            return 3;
        auto keepMin = [round](Timing &best, const Timing &t) {
            for (auto it = t.ms.cbegin(); it != t.ms.cend(); ++it)
                best.ms[it.key()] = round == 0 ? it.value() : qMin(best.ms.value(it.key()), it.value());
        };
        keepMin(p2, p);
        keepMin(s2, sy);
        keepMin(e2, e);
        keepMin(r2, r);
    }

    auto mb = [](qint64 b) { return QString::number(double(b) / 1e6, 'f', 1); };
    out << "\nreal-size files: 4-minute tracks from " << samples << ", " << copies << " of each format:";
    for (const QString &ext : RealSize::formats())
        out << ' ' << ext << ' ' << mb(QFileInfo(samples + u"/sample."_s + ext).size()) << " MB";
    out << '\n';
    auto row = [&](const QString &name, const Timing &pl, const Timing &ps, const Timing &en, const Timing *c) {
        const int n = name == u"all"_s ? copies * int(RealSize::formats().size()) : copies;
        auto v = [&](const Timing &t) { return name == u"all"_s ? t.all() : t.ms.value(name); };
        out << "  " << name.leftJustified(5) << QString::number(v(pl) / n, 'f', 2).rightJustified(10)
            << QString::number(v(ps) / n, 'f', 2).rightJustified(13) << QString::number(v(en) / n, 'f', 2).rightJustified(10);
        if (c)
            out << QString::number(v(*c) / n, 'f', 2).rightJustified(11);
        out << QString::number(v(ps) / v(en), 'f', 2).rightJustified(12) << '\n';
    };
    out << "first save (files fresh from ffmpeg), ms per file:\n"
        << "  format      plain  plain+fsync    engine   cp+fsync  plain+fsync/engine\n";
    for (const QString &ext : RealSize::formats())
        row(ext, p1, s1, e1, &cp);
    row(u"all"_s, p1, s1, e1, &cp);
    out << "  Velmora save-all run: " << QString::number(r1.ms.value(u"all"_s) / runItems.size(), 'f', 2)
        << " ms per file\n";
    // Files that had to grow: the engine's first save against cp + fsync.
    double grewEngine = 0, grewCopy = 0;
    QStringList grew;
    for (const QString &ext : RealSize::formats()) {
        if (sizeOf(engine, ext) != before[ext]) {
            grew << ext;
            grewEngine += e1.ms.value(ext);
            grewCopy += cp.ms.value(ext);
        }
    }
    out << "  files that had to grow (" << grew.join(u", "_s) << "): engine / cp+fsync "
        << QString::number(grewCopy > 0 ? grewEngine / grewCopy : 0, 'f', 2) << " (goal <= 1.30)\n";
    out << "second save (files saved once already; fastest of " << kRounds << " rounds), ms per file:\n"
        << "  format      plain  plain+fsync    engine  plain+fsync/engine\n";
    for (const QString &ext : RealSize::formats())
        row(ext, p2, s2, e2, nullptr);
    row(u"all"_s, p2, s2, e2, nullptr);
    out << "  Velmora save-all run: " << QString::number(r2.ms.value(u"all"_s) / runItems.size(), 'f', 2)
        << " ms per file\n";
    out << "  flac engine / plain+fsync: "
        << QString::number(e2.ms.value(u"flac"_s) / s2.ms.value(u"flac"_s), 'f', 2) << " (goal < 3)\n";
    out << "inplace ratio plain+fsync/engine: " << QString::number(s2.all() / e2.all(), 'f', 2) << '\n';
    return 0;
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString fixtures = QStringLiteral(VELMORA_BENCH_FIXTURES);
    QString realDir;
    int count = 2000;
    int copies = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == u"--files"_s && i + 1 < args.size())
            count = args.at(++i).toInt();
        else if (args.at(i) == u"--real"_s && i + 1 < args.size())
            realDir = args.at(++i);
        else if (args.at(i) == u"--copies"_s && i + 1 < args.size())
            copies = qMax(1, args.at(++i).toInt());
        else
            fixtures = args.at(i);
    }

    QTemporaryDir dir;
    // Undo journals of the bench's saves stay in its own folder.
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(u"state"_s)));
    Preferences::useFileForTesting(dir.filePath(u"bench.conf"_s));
    Preferences::shared().setValue(QLatin1String(SaveKeys::kSavePauseSeconds), 0.0);
    Preferences::shared().setValue(QLatin1String(SaveKeys::kDefaultOutPathKey), 0);
    L10n::install(u"en"_s);
    // The report at the end is answered at once.
    Alert::setResponder([](const AlertRequest &) { return AlertResponse{}; });

    QTextStream out(stdout);
    if (realDir.isEmpty()) {
        realDir = dir.filePath(u"samples"_s);
        QDir().mkpath(realDir);
        QString why;
        if (!RealSize::make(realDir, &why)) {
            std::fprintf(stderr, "save_bench: %s\n", qPrintable(why));
            return 2;
        }
    } else if (!RealSize::present(realDir)) {
        std::fprintf(stderr, "save_bench: %s must hold sample.mp3, sample.flac, sample.m4a and sample.ogg\n",
                     qPrintable(realDir));
        return 2;
    }
    if (count <= 0)
        return realSizeBench(realDir, dir.filePath(u"real"_s), copies, out);

    QDir(dir.path()).mkpath(u"plain"_s);
    QDir(dir.path()).mkpath(u"velmora"_s);
    QDir(dir.path()).mkpath(u"engine"_s);
    QDir(dir.path()).mkpath(u"engine2"_s);
    const QStringList plain = makeCopies(fixtures, dir.filePath(u"plain"_s), count);
    const QStringList ours = makeCopies(fixtures, dir.filePath(u"velmora"_s), count);
    const QStringList engineOnly = makeCopies(fixtures, dir.filePath(u"engine"_s), count);
    const QStringList engineAfter = makeCopies(fixtures, dir.filePath(u"engine2"_s), count);
    if (plain.size() != count || ours.size() != count || engineOnly.size() != count) {
        std::fprintf(stderr, "save_bench: fixtures missing in %s\n", qPrintable(fixtures));
        return 2;
    }

    // What the copies left unwritten is flushed first: the first fsync of a
    // timed save would otherwise pay for all of it.
    ::sync();

    // Plain TagLib: open, set, save.
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        const Tags t = tagsFor(i);
        TagLib::FileRef ref(QFile::encodeName(plain.at(i)).constData(), false);
        if (ref.isNull())
            return 3;
        ref.tag()->setTitle(tl(t.title));
        ref.tag()->setArtist(tl(t.artist));
        ref.tag()->setAlbum(tl(t.album));
        ref.tag()->setComment(tl(t.comment));
        ref.tag()->setTrack(t.track);
        ref.save();
    }
    const double plainMs = double(timer.nsecsElapsed()) / 1e6;

    // The engine's crash-safe save alone, one file after the other: what the
    // run costs beyond it is the controller's. Timed once before and once
    // after the run, on copies of their own: each save leaves a replaced file
    // behind, and the file system's cost for new files drifts as they pile up.
    auto smallEngineLoop = [](const QStringList &paths) -> double {
        QList<OrvaAudioFilePtr> files;
        for (int i = 0; i < paths.size(); ++i) {
            auto file = OrvaAudioFileMgr::createAudioFileWithPath(paths.at(i));
            if (!file)
                return -1;
            const Tags t = tagsFor(i);
            file->setTitle(t.title);
            file->setArtist(t.artist);
            file->setAlbum(t.album);
            file->setComment(t.comment);
            file->setTrack(QString::number(t.track));
            files << file;
        }
        QElapsedTimer clock;
        clock.start();
        for (const auto &file : std::as_const(files)) {
            QString error;
            if (!file->saveNew(file->filePath(), &error))
                return -1;
        }
        return double(clock.nsecsElapsed()) / 1e6;
    };
    ::sync();
    const double engineBeforeMs = smallEngineLoop(engineOnly);
    if (engineBeforeMs < 0)
        return 3;

    // Velmora: the files are imported into the library (as the user has
    // them) outside the timing; the run from the save button to its report is
    // timed.
    BenchHub hub;
    {
        QSignalSpy imported(hub.libViewCtl(), &KQLibraryViewController::importFinished);
        hub.libViewCtl()->loadMediasWithPaths(ours, -1);
        if (!imported.wait(600000) || hub.libViewCtl()->aryItems().size() != count)
            return 3;
    }
    const QList<OrvaAudioFilePtr> items = hub.libViewCtl()->aryItems();
    for (int i = 0; i < count; ++i) {
        const OrvaAudioFilePtr &file = items.at(i);
        const Tags t = tagsFor(i);
        file->setTitle(t.title);
        file->setArtist(t.artist);
        file->setAlbum(t.album);
        file->setComment(t.comment);
        file->setTrack(QString::number(t.track));
        file->setStatus(OrvaAudioFile::StatusModified);
    }
    KQConfirmExportWndCtl save;
    save.setMainCtl(&hub);
    save.startWithItems(items, true);
    QSignalSpy done(&save, &KQConfirmExportWndCtl::saveRunFinished);
    ::sync();
    timer.restart();
    save.saveDown();
    if (!done.wait(600000))
        return 4;
    const double oursMs = double(timer.nsecsElapsed()) / 1e6;
    ::sync();
    const double engineAfterMs = smallEngineLoop(engineAfter);
    if (engineAfterMs < 0)
        return 3;
    const double engineMs = (engineBeforeMs + engineAfterMs) / 2;
    int saved = 0;
    for (const auto &f : items)
        saved += f->status() == OrvaAudioFile::StatusSaved ? 1 : 0;

    // The same Save All again, as after choosing an encoding that changes
    // none of these texts: every file marked, none holding anything new.
    for (const auto &f : items)
        f->setEncodingChanged(true);
    save.startWithItems(items, true);
    QSignalSpy again(&save, &KQConfirmExportWndCtl::saveRunFinished);
    timer.restart();
    save.saveDown();
    if (!again.wait(600000))
        return 4;
    const double unchangedMs = double(timer.nsecsElapsed()) / 1e6;
    const qsizetype leftAlone = save.aryUnchangedFiles().size();

    out << "save_bench: " << count << " files (mp3, flac, m4a, ogg), pause 0\n";
    out << "plain TagLib loop:        " << qRound(plainMs) << " ms (" << plainMs / count << " ms/file)\n";
    out << "engine saveNew loop:      " << qRound(engineMs) << " ms (" << engineMs / count
        << " ms/file; before the run " << qRound(engineBeforeMs) << " ms, after it " << qRound(engineAfterMs)
        << " ms)\n";
    out << "Velmora save-all run:     " << qRound(oursMs) << " ms (" << oursMs / count << " ms/file), " << saved
        << " saved\n";
    out << "ratio plain / engine:     " << QString::number(plainMs / engineMs, 'f', 2)
        << " (the engine's verified crash-safe write, without the controller)\n";
    out << "run over engine loop:     " << QString::number(oursMs / engineMs, 'f', 2) << "x\n";
    out << "ratio plain / Velmora:    " << QString::number(plainMs / oursMs, 'f', 2) << " (goal >= 0.7)\n";
    out << "save-all, nothing to write: " << qRound(unchangedMs) << " ms (" << unchangedMs / count << " ms/file), "
        << leftAlone << " left alone; " << QString::number(unchangedMs / oursMs, 'f', 2) << "x the writing run\n";
    out.flush();
    if (saved != count)
        return 1;
    return realSizeBench(realDir, dir.filePath(u"real"_s), copies, out);
}
