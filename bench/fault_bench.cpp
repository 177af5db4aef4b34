// Crash safety of saving: a child process saves 200 files again and again
// through the engine (in place, and as "Replace" copies into an output
// folder, the way an export writes them) and is killed with SIGKILL at a
// random moment, 20 times. Afterwards every file must open in the engine and
// in ffprobe and hold either its old tags or one complete set of new ones.
//
//   fault_bench [FIXTURES_DIR] [--files N] [--kills N]
// Prints the counts; the goal is 0 damaged and 0 lost.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

#include "editing/KQConfirmExportWndCtl.h"
#include "engine/OrvaAudioFile.h"

using namespace Qt::StringLiterals;

namespace {
const QStringList kFormats{u"mp3"_s, u"flac"_s, u"m4a"_s, u"ogg"_s};

// One round's tags: title and artist carry the same round number, so a file
// holding one from one round and one from another was written in pieces.
QString titleOf(qint64 round) { return u"Round %1"_s.arg(round); }
QString artistOf(qint64 round) { return u"Artist %1"_s.arg(round); }

int runChild(const QString &dir)
{
    const QString out = dir + u"/out"_s;
    QStringList files = QDir(dir).entryList({u"f*.*"_s}, QDir::Files, QDir::Name);
    for (qint64 round = 1;; ++round) {
        for (const QString &name : files) {
            const QString path = dir + u'/' + name;
            auto file = OrvaAudioFileMgr::createAudioFileWithPath(path);
            if (!file)
                continue;  // the parent counts it as damaged
            file->setTitle(titleOf(round));
            file->setArtist(artistOf(round));
            file->setComment(u"Saved in round %1"_s.arg(round));
            QString error;
            file->saveNew(path, &error);
            // The export's "Replace" over the copy in the output folder: the
            // engine writes the whole target from the source. Every other
            // round the copy step of an export goes first.
            const QString target = out + u'/' + name;
            file->saveNew(target, &error);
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
    const QList<std::optional<QString>> probed = ffprobeTitles(paths);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString &path = paths.at(i);
        if (!QFileInfo::exists(path)) {
            ++check.lost;
            check.notes << u"lost: %1"_s.arg(path);
            continue;
        }
        auto file = OrvaAudioFileMgr::createAudioFileWithPath(path);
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
        bool consistent = title == u"Sample Title"_s && artist == u"Sample Artist"_s;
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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == u"--child"_s)
        return runChild(args.at(2));

    QString fixtures = QStringLiteral(VELMORA_BENCH_FIXTURES);
    int fileCount = 200;
    int kills = 20;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == u"--files"_s && i + 1 < args.size())
            fileCount = args.at(++i).toInt();
        else if (args.at(i) == u"--kills"_s && i + 1 < args.size())
            kills = args.at(++i).toInt();
        else
            fixtures = args.at(i);
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    QDir(dir.path()).mkpath(u"out"_s);
    QStringList paths;
    for (int i = 0; i < fileCount; ++i) {
        const QString ext = kFormats.at(i % kFormats.size());
        const QString name = u"f%1.%2"_s.arg(i, 3, 10, QLatin1Char('0')).arg(ext);
        const QString path = dir.path() + u'/' + name;
        if (!QFile::copy(fixtures + u"/sample."_s + ext, path)) {
            std::fprintf(stderr, "fault_bench: no fixture sample.%s in %s\n", qPrintable(ext), qPrintable(fixtures));
            return 2;
        }
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        paths << path << dir.path() + u"/out/"_s + name;
        QFile::copy(path, dir.path() + u"/out/"_s + name);
    }

    QTextStream out(stdout);
    out << "fault_bench: " << fileCount << " files (+ " << fileCount << " export copies), " << kills
        << " kills\n";
    out.flush();
    auto *rng = QRandomGenerator::global();
    Check total;
    for (int k = 0; k < kills; ++k) {
        const pid_t pid = ::fork();
        if (pid < 0)
            return 2;
        if (pid == 0) {
            const QByteArray exe = QFile::encodeName(QCoreApplication::applicationFilePath());
            const QByteArray child = QFile::encodeName(dir.path());
            ::execl(exe.constData(), exe.constData(), "--child", child.constData(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        const int ms = int(rng->bounded(200, 3000));
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);

        Check round;
        checkFiles(paths, round);
        out << "kill " << (k + 1) << " after " << ms << " ms: ok " << round.ok << " (" << round.withNewTags << " with new tags), damaged " << round.damaged
            << ", lost " << round.lost << '\n';
        for (const QString &n : std::as_const(round.notes))
            out << "  " << n << '\n';
        out.flush();
        total.ok += round.ok;
        total.damaged += round.damaged;
        total.lost += round.lost;
    }
    const int leftovers = int(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() +
                              QDir(dir.path() + u"/out"_s).entryList(QDir::Files | QDir::Hidden).size()) -
                          int(paths.size());
    out << "total checks " << (total.ok + total.damaged + total.lost) << ": ok " << total.ok << ", damaged "
        << total.damaged << ", lost " << total.lost << " (goal: 0 damaged, 0 lost)\n";
    out << "temporary files left by the kills (cleared at the next save into their folder): " << leftovers << '\n';
    return total.damaged == 0 && total.lost == 0 ? 0 : 1;
}
