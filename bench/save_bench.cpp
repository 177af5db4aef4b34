// Save-all speed: 2,000 files written by the save controller's run (in place,
// pause 0, crash-safe writes through the engine, the files shown in a library
// table with the progress sheet up) against writing the same tags with a
// plain TagLib loop over copies of the same files, and against the engine's
// own save loop.
//
//   save_bench [FIXTURES_DIR] [--files N]
// Prints both times and the ratio plain / Velmora (goal: at least 0.7), then
// a second Save All of the same files, which finds nothing to write.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <taglib/fileref.h>
#include <taglib/tag.h>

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

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString fixtures = QStringLiteral(VELMORA_BENCH_FIXTURES);
    int count = 2000;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == u"--files"_s && i + 1 < args.size())
            count = args.at(++i).toInt();
        else
            fixtures = args.at(i);
    }

    QTemporaryDir dir;
    Preferences::useFileForTesting(dir.filePath(u"bench.conf"_s));
    Preferences::shared().setValue(QLatin1String(SaveKeys::kSavePauseSeconds), 0.0);
    Preferences::shared().setValue(QLatin1String(SaveKeys::kDefaultOutPathKey), 0);
    L10n::install(u"en"_s);
    // The report at the end is answered at once.
    Alert::setResponder([](const AlertRequest &) { return AlertResponse{}; });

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
    auto engineLoop = [](const QStringList &paths) -> double {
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
    const double engineBeforeMs = engineLoop(engineOnly);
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
    timer.restart();
    save.saveDown();
    if (!done.wait(600000))
        return 4;
    const double oursMs = double(timer.nsecsElapsed()) / 1e6;
    const double engineAfterMs = engineLoop(engineAfter);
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

    QTextStream out(stdout);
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
    return saved == count ? 0 : 1;
}
