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
    return 0;
}
