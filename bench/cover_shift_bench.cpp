// In-place saves of MP3s whose cover sits behind the title: a title of
// another length moves the whole cover by a few bytes, so the bytes written
// in place (and kept in the undo journal) are the cover's size.
//
//   cmake --build build --target cover_shift_bench && build/bench/cover_shift_bench [rounds]
//
// For covers of 0.5, 2 and 8 MiB (random bytes, as compressed images are),
// times the engine's save of a title that alternates between two lengths
// (each fits the tag's padding) and prints the time per save and per MiB of
// cover. The cost should grow with the cover's size, not with its square.
// Then 16 such files with 8 MiB covers saved as a save-all does, behind
// shared journals (OrvaSaveBatch, committed when full): the time and the
// memory the saves add at their peak.
#include "engine/OrvaAudioFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(2, atoi(argv[1])) : 6;
    const QString fixtures = QStringLiteral(VELMORA_BENCH_FIXTURES);
    QTemporaryDir dir;
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
    std::printf("cover  ms/save (best of %d)  ms per MiB\n", rounds);
    for (const double mib : {0.5, 2.0, 8.0}) {
        const QString path = dir.filePath(QStringLiteral("cover-%1.mp3").arg(mib));
        if (!QFile::copy(QDir(fixtures).filePath(QStringLiteral("sample.mp3")), path)) {
            std::fprintf(stderr, "missing fixture sample.mp3 in %s (build velmora_fixtures)\n", qPrintable(fixtures));
            return 1;
        }
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        OrvaPicture cover;
        cover.data.resize(qsizetype(mib * (1 << 20)));
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(cover.data.data()), cover.data.size() / 4);
        cover.mimeType = QStringLiteral("image/jpeg");
        QString error;
        OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
        if (!f) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
            return 1;
        }
        f->setAlbumImg({cover});
        if (!f->saveNew(path, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        qint64 best = -1;
        for (int r = 0; r < rounds; ++r) {
            OrvaAudioFilePtr g = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
            g->setTitle(r % 2 ? QStringLiteral("Short") : QStringLiteral("A longer title"));
            QElapsedTimer t;
            t.start();
            if (!g->saveNew(path, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            const qint64 ns = t.nsecsElapsed();
            best = best < 0 ? ns : std::min(best, ns);
        }
        std::printf("%4.1f MiB  %10.1f  %10.1f\n", mib, best / 1e6, best / 1e6 / mib);
    }

    // A save-all of an album whose covers all move with the album's name.
    QList<OrvaAudioFilePtr> album;
    OrvaPicture cover;
    cover.data.resize(8 << 20);
    QRandomGenerator(8).fillRange(reinterpret_cast<quint32 *>(cover.data.data()), cover.data.size() / 4);
    cover.mimeType = QStringLiteral("image/jpeg");
    for (int i = 0; i < 16; ++i) {
        const QString path = dir.filePath(QStringLiteral("album-%1.mp3").arg(i));
        QFile::copy(QDir(fixtures).filePath(QStringLiteral("sample.mp3")), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
        QString error;
        if (!f) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
            return 1;
        }
        f->setAlbumImg({cover});
        if (!f->saveNew(path, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        album << OrvaAudioFileMgr::createAudioFileWithPath(path, true);
        album.last()->setAlbum(QStringLiteral("A much longer album name"));
    }
    const auto residentPeakKiB = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        return 0LL;
    };
    const auto residentKiB = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        return 0LL;
    };
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");  // the peak starts again from here
    }
    const qint64 base = residentKiB();
    QElapsedTimer t;
    t.start();
    OrvaSaveBatch batch;
    int saved = 0, batches = 0;
    const auto commit = [&] {
        ++batches;
        for (const OrvaSaveBatch::Result &r : batch.commit())
            saved += r.saved;
    };
    for (const OrvaAudioFilePtr &f : std::as_const(album)) {
        QString error;
        if (!f->saveNew(f->filePath(), &error, OrvaAudioFile::SaveMode::Replace, &batch))
            std::fprintf(stderr, "%s\n", qPrintable(error));
        else if (!batch.holds(f.get()))
            ++saved;
        if (batch.isFull())
            commit();
    }
    if (!batch.isEmpty())
        commit();
    std::printf("save-all of 16 files with 8 MiB covers: %d saved in %d batches, %.0f ms, peak memory added %.0f MiB\n",
                saved, batches, t.nsecsElapsed() / 1e6, (residentPeakKiB() - base) / 1024.0);
    return 0;
}
