// Rename speed over real-size files: 1,000 four-minute MP3s (one made with
// ffmpeg from pink noise at start, then copied) renamed by the rename sheet's
// run (pause 0, every shown file, the library table and progress sheet up):
//
//  1. in place, against a plain loop of rename(2) plus an fsync of the
//     folder per file (goal: plain / Velmora at least 0.5);
//  2. moved into an output folder on another file system (a tmpfs mounted
//     for the bench, or /dev/shm when mounting is not allowed), against a
//     loop doing what cp + fsync + rm do: read and write in 128 KiB blocks,
//     fsync the copy, remove the original (goal: Velmora / plain at most 1.3).
//
// Each round makes fresh copies for both sides, flushes them to disk, and
// alternates which side runs first; the machine is shared, so figures vary:
// the minimum and median of the rounds are printed.
//
//   rename_bench [--files N] [--rounds R] [--work DIR] [--only inplace|move]
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "library/KQLibraryViewController.h"
#include "library/KQLoadingWndCtl.h"
#include "library/KQMainWndHub.h"
#include "platform/Alert.h"
#include "platform/Desktop.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "rename/KQRenameViewCtl.h"
#include "rename/KQRenameWndCtl.h"
#include "rename/RenameKeys.h"
#include "rename/RenameTokenEngine.h"

using namespace Qt::StringLiterals;

namespace {
// The hub as the application has it during a rename: a shown main window
// with the library table holding the files, and the progress sheet.
class BenchHub : public KQMainWndHub {
public:
    BenchHub()
    {
        mWindow.resize(900, 600);
        mLibrary = new KQLibraryViewController(&mWindow);
        rename = std::make_unique<KQRenameWndCtl>();
        rename->setMainCtl(this);
        mWindow.show();
    }
    ~BenchHub() override { rename.reset(); }
    QWidget *window() const override { return const_cast<QWidget *>(&mWindow); }
    KQLibraryViewController *libViewCtl() const override { return mLibrary; }
    KQLoadingWndCtl *loadWndCtl() const override { return const_cast<KQLoadingWndCtl *>(&mLoading); }

    std::unique_ptr<KQRenameWndCtl> rename;

private:
    QWidget mWindow;
    KQLibraryViewController *mLibrary = nullptr;
    KQLoadingWndCtl mLoading;
};

void die(const char *what)
{
    std::fprintf(stderr, "rename_bench: %s\n", what);
    std::exit(2);
}

// Fresh copies of `source` in `folder`, on disk before the clock starts.
QStringList makeSet(const QString &source, const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = u"%1/t%2.mp3"_s.arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        if (!QFile::copy(source, path))
            die("cannot copy the generated file");
        paths << path;
    }
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
    return paths;
}

double plainRenameLoop(const QStringList &paths)
{
    const QString folder = QFileInfo(paths.first()).absolutePath();
    QElapsedTimer t;
    t.start();
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    for (const QString &p : paths) {
        const QString to = folder + u"/r_"_s + QFileInfo(p).fileName();
        if (::rename(QFile::encodeName(p).constData(), QFile::encodeName(to).constData()) != 0)
            die("plain rename failed");
        ::fsync(dirFd);
    }
    ::close(dirFd);
    return t.elapsed() / 1000.0;
}

double plainCopyLoop(const QStringList &paths, const QString &outFolder)
{
    QDir().mkpath(outFolder);
    std::vector<char> buffer(128 * 1024);
    QElapsedTimer t;
    t.start();
    for (const QString &p : paths) {
        const QString to = outFolder + u"/r_"_s + QFileInfo(p).fileName();
        const int in = ::open(QFile::encodeName(p).constData(), O_RDONLY);
        const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (in < 0 || out < 0)
            die("plain copy cannot open");
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            if (::write(out, buffer.data(), size_t(n)) != n)
                die("plain copy cannot write");
        }
        ::fsync(out);
        ::close(out);
        ::close(in);
        if (::unlink(QFile::encodeName(p).constData()) != 0)
            die("plain rm failed");
    }
    return t.elapsed() / 1000.0;
}

// One run of the rename sheet over the files; returns seconds.
double velmoraRun(const QStringList &paths, const QString &outFolder)
{
    BenchHub hub;
    KQLibraryViewController *lib = hub.libViewCtl();
    QSignalSpy imported(lib, &KQLibraryViewController::importFinished);
    lib->loadMediasWithPaths(paths, -1);
    if (!imported.wait(600000) || lib->aryItems().size() != paths.size())
        die("the library did not load the files");
    lib->selectRow(0);
    KQRenameWndCtl &w = *hub.rename;
    w.flushWithAudioItem(lib->selectedItem());
    w.renameViewCtl()->tokenField()->setStringValue(u"r_,"_s + RenameTokenEngine::tokenText(0));
    if (outFolder.isEmpty()) {
        w.radioInPlace()->setChecked(true);
    } else {
        QDir().mkpath(outFolder);
        w.radioOutput()->setChecked(true);
        w.lblOutput()->setText(outFolder);
    }
    w.chkApplyAll()->setChecked(true);
    QSignalSpy done(&w, &KQRenameWndCtl::renameRunFinished);
    QElapsedTimer t;
    t.start();
    w.renameDown();
    if (!done.wait(1800000))
        die("the rename run did not end");
    const double seconds = t.elapsed() / 1000.0;
    const QString folder = outFolder.isEmpty() ? QFileInfo(paths.first()).absolutePath() : outFolder;
    for (const QString &p : paths)
        if (!QFileInfo::exists(folder + u"/r_"_s + QFileInfo(p).fileName()) || QFileInfo::exists(p))
            die("a file was not renamed");
    return seconds;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double minimum(const std::vector<double> &v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int count = 1000;
    int rounds = 3;
    QString workBase = QDir::tempPath();
    QString only;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == u"--files"_s)
            count = args.at(++i).toInt();
        else if (args.at(i) == u"--rounds"_s)
            rounds = args.at(++i).toInt();
        else if (args.at(i) == u"--work"_s)
            workBase = args.at(++i);
        else if (args.at(i) == u"--only"_s)
            only = args.at(++i);
    }

    QTemporaryDir work(workBase + u"/velmora-rename-bench-XXXXXX"_s);
    if (!work.isValid())
        die("no work folder");
    Preferences::useFileForTesting(work.filePath(u"bench.conf"_s));
    Preferences::shared().setValue(RenameKeys::kRenamePauseSeconds, 0.0);
    L10n::install(u"en"_s);
    Alert::setResponder([](const AlertRequest &) { return AlertResponse{}; });
    Desktop::setHandler([](const DesktopCall &) {});

    // The real-size file: four minutes of pink noise at 128 kb/s, tagged.
    const QString source = work.filePath(u"noise.mp3"_s);
    QElapsedTimer made;
    made.start();
    const int rc = QProcess::execute(u"ffmpeg"_s, {u"-nostdin"_s,  u"-v"_s,
                                                   u"error"_s,     u"-y"_s,
                                                   u"-f"_s,        u"lavfi"_s,
                                                   u"-i"_s,        u"anoisesrc=d=240:c=pink:r=44100:a=0.3"_s,
                                                   u"-ac"_s,       u"2"_s,
                                                   u"-c:a"_s,      u"libmp3lame"_s,
                                                   u"-b:a"_s,      u"128k"_s,
                                                   u"-metadata"_s, u"title=Noise"_s,
                                                   u"-metadata"_s, u"artist=Bench"_s,
                                                   u"-metadata"_s, u"track=1/10"_s,
                                                   source});
    if (rc != 0 || !QFileInfo::exists(source))
        die("ffmpeg could not make the noise file");
    const qint64 size = QFileInfo(source).size();
    std::printf("rename_bench: %d files of %.1f MB (240 s, 128 kb/s, made in %.1f s), %d rounds\n", count, size / 1e6,
                made.elapsed() / 1000.0, rounds);

    // Another file system for the moves: a tmpfs of our own when we may mount one.
    QTemporaryDir mountPoint(work.filePath(u"tmpfs-XXXXXX"_s));
    QString otherFs;
    bool mounted = false;
    const QByteArray options = QByteArray("size=") + QByteArray::number(qint64(size) * count * 2 + (64 << 20));
    if (::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, options.constData()) == 0) {
        mounted = true;
        otherFs = mountPoint.path();
        std::printf("other file system: a tmpfs mounted at %s\n", qPrintable(otherFs));
    } else {
        otherFs = u"/dev/shm/velmora-rename-bench-%1"_s.arg(::getpid());
        QDir().mkpath(otherFs);
        std::printf("other file system: /dev/shm (a tmpfs could not be mounted: %s)\n", std::strerror(errno));
    }
    {
        struct stat a {
        }, b{};
        ::stat(QFile::encodeName(otherFs).constData(), &a);
        ::stat(QFile::encodeName(work.path()).constData(), &b);
        if (a.st_dev == b.st_dev)
            die("the output folder is on the same file system as the work folder");
    }

    std::vector<double> oursInPlace, plainInPlace, oursMove, plainMove;
    for (int r = 0; r < rounds; ++r) {
        const bool oursFirst = r % 2 == 0;
        const QString round = work.filePath(u"round%1"_s.arg(r));
        auto inPlaceOurs = [&] {
            oursInPlace.push_back(velmoraRun(makeSet(source, round + u"/ip-ours"_s, count), {}));
        };
        auto inPlacePlain = [&] {
            plainInPlace.push_back(plainRenameLoop(makeSet(source, round + u"/ip-plain"_s, count)));
        };
        if (only == u"move"_s) {
            oursInPlace.push_back(0);
            plainInPlace.push_back(0);
        } else if (oursFirst) {
            inPlaceOurs();
            inPlacePlain();
        } else {
            inPlacePlain();
            inPlaceOurs();
        }
        QDir(round).removeRecursively();
        auto moveOurs = [&] {
            oursMove.push_back(velmoraRun(makeSet(source, round + u"/mv-ours"_s, count), otherFs + u"/ours"_s));
            QDir(otherFs + u"/ours"_s).removeRecursively();
        };
        auto movePlain = [&] {
            plainMove.push_back(plainCopyLoop(makeSet(source, round + u"/mv-plain"_s, count), otherFs + u"/plain"_s));
            QDir(otherFs + u"/plain"_s).removeRecursively();
        };
        if (only == u"inplace"_s) {
            oursMove.push_back(0);
            plainMove.push_back(0);
        } else if (oursFirst) {
            moveOurs();
            movePlain();
        } else {
            movePlain();
            moveOurs();
        }
        QDir(round).removeRecursively();
        std::printf("round %d: in place Velmora %.2f s, rename+fsync %.2f s; to tmpfs Velmora %.2f s, "
                    "cp+fsync+rm %.2f s\n",
                    r + 1, oursInPlace.back(), plainInPlace.back(), oursMove.back(), plainMove.back());
        std::fflush(stdout);
    }
    if (mounted)
        ::umount2(QFile::encodeName(otherFs).constData(), MNT_DETACH);
    else
        QDir(otherFs).removeRecursively();

    const double ip = median(plainInPlace) / median(oursInPlace);
    const double mv = median(oursMove) / median(plainMove);
    std::printf("in place:  Velmora median %.2f s (min %.2f), rename(2)+fsync median %.2f s (min %.2f); "
                "%.2f ms vs %.2f ms per file\n",
                median(oursInPlace), minimum(oursInPlace), median(plainInPlace), minimum(plainInPlace),
                median(oursInPlace) * 1000 / count, median(plainInPlace) * 1000 / count);
    std::printf("           plain / Velmora = %.2f (goal >= 0.5) %s\n", ip, ip >= 0.5 ? "ok" : "MISSED");
    std::printf("to tmpfs:  Velmora median %.2f s (min %.2f), cp+fsync+rm median %.2f s (min %.2f); "
                "%.2f ms vs %.2f ms per file\n",
                median(oursMove), minimum(oursMove), median(plainMove), minimum(plainMove),
                median(oursMove) * 1000 / count, median(plainMove) * 1000 / count);
    std::printf("           Velmora / plain = %.2f (goal <= 1.3) %s\n", mv, mv <= 1.3 ? "ok" : "MISSED");
    return 0;
}
