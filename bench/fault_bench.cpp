// Crash safety of saving: a child process saves files again and again
// through the engine (in place, and as "Replace" copies into an output
// folder, the way an export writes them) and is killed with SIGKILL.
// Afterwards every file must open in the engine and in ffprobe and hold
// either its old tags or one complete set of new ones.
//
// First 200 one-second files, killed 20 times at random moments; then
// real-size files (4-minute tracks made by ffmpeg from pink noise, or the
// folder given with --real), killed at random moments and, as often, while
// the child is at a chosen step of an in-place write or of a copy (it waits
// there until the kill lands). The bench says how many kills hit each step.
//
//   fault_bench [FIXTURES_DIR] [--files N] [--kills N] [--real DIR] [--real-kills N]
// Prints the counts; the goal is 0 damaged and 0 lost.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <optional>
#include <cstdio>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "RealSizeFiles.h"
#include "engine/EngineTesting.h"
#include "engine/OrvaAudioFile.h"

#include <sys/mman.h>
#include <fcntl.h>

using namespace Qt::StringLiterals;

namespace {
const QStringList kFormats{u"mp3"_s, u"flac"_s, u"m4a"_s, u"ogg"_s};

// One round's tags: title and artist carry the same round number, so a file
// holding one from one round and one from another was written in pieces.
QString titleOf(qint64 round) { return u"Round %1"_s.arg(round); }
QString artistOf(qint64 round) { return u"Artist %1"_s.arg(round); }

// Where the child is, shared with the parent through a mapped file: 0 while
// it reads and checks a file, 1 + the step a write last reached, kBetween
// between two saves.
constexpr int kBetween = 99;
QString phaseName(int code)
{
    if (code == 0)
        return u"reading and checking"_s;
    if (code == kBetween)
        return u"between saves"_s;
    return QString::fromLatin1(EngineTesting::stepName(EngineTesting::Step(code - 1)));
}

int runChild(const QString &dir, const QString &phaseFile, const QString &dwellAt)
{
    const int fd = ::open(QFile::encodeName(phaseFile).constData(), O_RDWR | O_CLOEXEC);
    auto *phase = static_cast<volatile int *>(::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (phase == MAP_FAILED)
        return 2;
    EngineTesting::setStepHook([phase, dwellAt](EngineTesting::Step step, const QString &) {
        *phase = int(step) + 1;
        if (QLatin1String(EngineTesting::stepName(step)) == dwellAt)
            std::this_thread::sleep_for(std::chrono::seconds(30));  // until the kill lands
    });
    const QString out = dir + u"/out"_s;
    QStringList files = QDir(dir).entryList({u"f*.*"_s}, QDir::Files, QDir::Name);
    for (qint64 round = 1;; ++round) {
        for (const QString &name : files) {
            const QString path = dir + u'/' + name;
            *phase = 0;
            auto file = OrvaAudioFileMgr::createAudioFileWithPath(path);
            if (!file)
                continue;  // the parent counts it as damaged
            file->setTitle(titleOf(round));
            file->setArtist(artistOf(round));
            file->setComment(u"Saved in round %1"_s.arg(round));
            QString error;
            file->saveNew(path, &error);
            *phase = 0;
            // The export's "Replace" over the copy in the output folder: the
            // engine writes the whole target from the source.
            file->saveNew(out + u'/' + name, &error);
            *phase = kBetween;
        }
    }
    return 0;
}

struct Check {
    int ok = 0;
    int withNewTags = 0;  // of the ok ones: written at least once
    int damaged = 0;
    int lost = 0;
    QStringList notes;
};

// ffprobe's title of each file (Vorbis comments are stream tags, the rest
// container tags); nullopt when ffprobe cannot read the file. Several
// ffprobe processes run at once.
QList<std::optional<QString>> ffprobeTitles(const QStringList &paths)
{
    QList<std::optional<QString>> titles(paths.size());
    const int parallel = std::max(2, QThread::idealThreadCount() / 2);
    qsizetype next = 0;
    QList<std::pair<qsizetype, QProcess *>> running;
    while (next < paths.size() || !running.isEmpty()) {
        while (next < paths.size() && running.size() < parallel) {
            auto *p = new QProcess;
            p->start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format_tags=title:stream_tags=title"_s,
                                    u"-of"_s, u"default=nw=1:nk=1"_s, paths.at(next)});
            running.append({next++, p});
        }
        auto [index, p] = running.takeFirst();
        const bool ok = p->waitForFinished(30000) && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        if (ok) {
            const QStringList lines = QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            titles[index] = lines.isEmpty() ? QString() : lines.first().trimmed();
        }
        delete p;
    }
    return titles;
}

void checkFiles(const QStringList &paths, Check &check)
{
    // Velmora reads the files first: a write in place that a kill cut short
    // is rolled back before Velmora reads its file (until then another
    // program sees the file as the kill left it). Then ffprobe checks them.
    QList<OrvaAudioFilePtr> opened;
    for (const QString &path : paths)
        opened << (QFileInfo::exists(path) ? OrvaAudioFileMgr::createAudioFileWithPath(path) : nullptr);
    const QList<std::optional<QString>> probed = ffprobeTitles(paths);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString &path = paths.at(i);
        if (!QFileInfo::exists(path)) {
            ++check.lost;
            check.notes << u"lost: %1"_s.arg(path);
            continue;
        }
        const OrvaAudioFilePtr &file = opened.at(i);
        if (!file) {
            ++check.damaged;
            check.notes << u"engine refuses: %1"_s.arg(path);
            continue;
        }
        if (!probed.at(i)) {
            ++check.damaged;
            check.notes << u"ffprobe refuses: %1"_s.arg(path);
            continue;
        }
        const QString title = file->title();
        const QString artist = file->artist();
        bool consistent = (title == u"Sample Title"_s && artist == u"Sample Artist"_s)
                          || (title == u"Pink noise"_s && artist == u"The Bench"_s);
        if (!consistent && title.startsWith(u"Round "_s))
            consistent = artist == u"Artist "_s + title.mid(6);
        if (!consistent || *probed.at(i) != title) {
            ++check.damaged;
            check.notes << u"mixed tags: %1 (title %2, artist %3, ffprobe %4)"_s.arg(path, title, artist, *probed.at(i));
            continue;
        }
        ++check.ok;
        check.withNewTags += title.startsWith(u"Round "_s) ? 1 : 0;
    }
}
}  // namespace

struct Run {
    QString dir;
    QStringList paths;
    QMap<QString, int> killsAt;
    Check total;
};

// Copies of each of `samples` (sample.<ext>) into a fresh folder, with
// their export copies in out/.
bool prepare(Run &run, const QString &samples, int count)
{
    QDir(run.dir).mkpath(u"out"_s);
    for (int i = 0; i < count; ++i) {
        const QString ext = kFormats.at(i % kFormats.size());
        const QString name = u"f%1.%2"_s.arg(i, 3, 10, QLatin1Char('0')).arg(ext);
        const QString path = run.dir + u'/' + name;
        if (!QFile::copy(samples + u"/sample."_s + ext, path)) {
            std::fprintf(stderr, "fault_bench: no sample.%s in %s\n", qPrintable(ext), qPrintable(samples));
            return false;
        }
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        run.paths << path << run.dir + u"/out/"_s + name;
        QFile::copy(path, run.dir + u"/out/"_s + name);
    }
    return true;
}

// One kill of a child saving the files of `run`: after `ms` milliseconds,
// or (with `dwellAt`) once the child waits at that step.
bool killOnce(Run &run, int ms, const QString &dwellAt, QTextStream &out, int number)
{
    const QString phaseFile = run.dir + u"/.phase"_s;
    {
        QFile f(phaseFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(QByteArray(sizeof(int), '\0')) != sizeof(int))
            return false;
    }
    const int fd = ::open(QFile::encodeName(phaseFile).constData(), O_RDWR | O_CLOEXEC);
    auto *phase = static_cast<volatile int *>(::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ::close(fd);
    if (phase == MAP_FAILED)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const QByteArray exe = QFile::encodeName(QCoreApplication::applicationFilePath());
        const QByteArray child = QFile::encodeName(run.dir);
        const QByteArray pf = QFile::encodeName(phaseFile);
        const QByteArray dwell = dwellAt.toLatin1();
        ::execl(exe.constData(), exe.constData(), "--child", child.constData(), pf.constData(), dwell.constData(),
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    QString aim;
    if (dwellAt.isEmpty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        aim = u"after %1 ms"_s.arg(ms);
    } else {
        const QString want = dwellAt;
        for (int waited = 0; waited < 120000 && phaseName(*phase) != want; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        aim = u"at %1"_s.arg(want);
    }
    const QString where = phaseName(*phase);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::munmap(const_cast<int *>(phase), sizeof(int));
    ++run.killsAt[where];

    Check round;
    checkFiles(run.paths, round);
    out << "kill " << number << ' ' << aim << " (in " << where << "): ok " << round.ok << " (" << round.withNewTags
        << " with new tags), damaged " << round.damaged << ", lost " << round.lost << '\n';
    for (const QString &n : std::as_const(round.notes))
        out << "  " << n << '\n';
    out.flush();
    run.total.ok += round.ok;
    run.total.damaged += round.damaged;
    run.total.lost += round.lost;
    return true;
}

void summary(const Run &run, QTextStream &out)
{
    out << "kills by step:";
    for (auto it = run.killsAt.cbegin(); it != run.killsAt.cend(); ++it)
        out << ' ' << it.key() << ' ' << it.value() << ';';
    out << '\n';
    const int leftovers = int(QDir(run.dir).entryList(QDir::Files | QDir::Hidden).size()
                              + QDir(run.dir + u"/out"_s).entryList(QDir::Files | QDir::Hidden).size())
                          - int(run.paths.size()) - 1;  // the phase file
    out << "total checks " << (run.total.ok + run.total.damaged + run.total.lost) << ": ok " << run.total.ok
        << ", damaged " << run.total.damaged << ", lost " << run.total.lost << " (goal: 0 damaged, 0 lost)\n";
    out << "temporary files left by the kills (cleared at the next save into their folder): " << leftovers << '\n';
    out << "undo journals left unfinished: " << EngineTesting::activeJournals() << '\n';
    out.flush();
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.at(1) == u"--child"_s)
        return runChild(args.at(2), args.at(3), args.value(4));

    QString fixtures = QStringLiteral(VELMORA_BENCH_FIXTURES);
    QString realDir;
    int fileCount = 200;
    int kills = 20;
    int realKills = 24;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == u"--files"_s && i + 1 < args.size())
            fileCount = args.at(++i).toInt();
        else if (args.at(i) == u"--kills"_s && i + 1 < args.size())
            kills = args.at(++i).toInt();
        else if (args.at(i) == u"--real"_s && i + 1 < args.size())
            realDir = args.at(++i);
        else if (args.at(i) == u"--real-kills"_s && i + 1 < args.size())
            realKills = args.at(++i).toInt();
        else
            fixtures = args.at(i);
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    // Undo journals of the children go to the bench's own folder; the checks
    // of the parent roll back what a kill left.
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(u"state"_s)));
    QTextStream out(stdout);
    auto *rng = QRandomGenerator::global();
    bool clean = true;

    if (fileCount > 0 && kills > 0) {
        Run small;
        small.dir = dir.filePath(u"small"_s);
        QDir().mkpath(small.dir);
        if (!prepare(small, fixtures, fileCount))
            return 2;
        out << "fault_bench: " << fileCount << " one-second files (+ " << fileCount << " export copies), " << kills
            << " kills at random moments\n";
        out.flush();
        for (int k = 0; k < kills; ++k) {
            if (!killOnce(small, int(rng->bounded(200, 3000)), QString(), out, k + 1))
                return 2;
        }
        summary(small, out);
        clean = clean && small.total.damaged == 0 && small.total.lost == 0;
    }

    if (realKills > 0) {
        if (realDir.isEmpty()) {
            realDir = dir.filePath(u"samples"_s);
            QDir().mkpath(realDir);
            QString why;
            if (!RealSize::make(realDir, &why)) {
                std::fprintf(stderr, "fault_bench: %s\n", qPrintable(why));
                return 2;
            }
        }
        Run real;
        real.dir = dir.filePath(u"real"_s);
        QDir().mkpath(real.dir);
        if (!prepare(real, realDir, 8))
            return 2;
        out << "\nfault_bench: 8 real-size files (2 of each format, 4-minute tracks, + 8 export copies), " << realKills
            << " kills: half at random moments, half while the child waits at a step of a write\n";
        out.flush();
        const QStringList steps{u"journal-written"_s, u"journal-synced"_s, u"half-written"_s, u"regions-written"_s,
                                u"file-synced"_s,     u"read-back"_s,      u"copy-written"_s, u"copy-synced"_s};
        for (int k = 0; k < realKills; ++k) {
            const QString dwell = k % 2 ? steps.at((k / 2) % steps.size()) : QString();
            if (!killOnce(real, int(rng->bounded(300, 4000)), dwell, out, k + 1))
                return 2;
        }
        summary(real, out);
        clean = clean && real.total.damaged == 0 && real.total.lost == 0;
    }
    return clean ? 0 : 1;
}
