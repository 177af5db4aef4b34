// Saving in place over a tag whose bytes mostly change: an MP3 holding one
// large cover gets a slightly smaller one, so that the tag keeps its size
// (its padding takes up the difference) and the engine writes only the bytes
// that differ. Random covers differ almost everywhere with an equal byte here
// and there, which gives thousands of changed ranges a few bytes apart: the
// cost must grow with the tag, not with its square. Figures vary with the
// machine's load: run it a few times.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/stat.h>

#include "engine/OrvaAudioFile.h"

namespace {
QByteArray noise(qsizetype n, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray out(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char(rng.bounded(256));
    return out;
}
OrvaPicture cover(qsizetype n, quint32 seed)
{
    OrvaPicture p;
    p.data = "\xFF\xD8\xFF\xE0" + noise(n - 4, seed);
    p.mimeType = QStringLiteral("image/jpeg");
    return p;
}
ino_t inode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}
double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }
}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QFile in(QStringLiteral(VELMORA_BENCH_FIXTURES "/sample.mp3"));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no fixture sample.mp3 in %s: build first\n", VELMORA_BENCH_FIXTURES);
        return 1;
    }
    const QByteArray original = in.readAll();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("track.mp3"));
    for (qsizetype size : {qsizetype(256) << 10, qsizetype(1) << 20, qsizetype(4) << 20}) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(original) != original.size())
            return 1;
        out.close();
        OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
        QString error;
        f->setAlbumImg({cover(size, 1)});
        if (!f->saveNew(path, &error)) {
            std::printf("first save failed: %s\n", qPrintable(error));
            return 1;
        }
        f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
        f->setAlbumImg({cover(size - 4096, 2)});
        const ino_t before = inode(path);
        QElapsedTimer t;
        t.start();
        const bool ok = f->saveNew(path, &error);
        const double save = msSince(t);
        t.restart();
        QFile copy(dir.filePath(QStringLiteral("copy.mp3")));
        const QByteArray bytes = copy.open(QIODevice::WriteOnly) ? QByteArray(QFile(path).size(), 'x') : QByteArray();
        copy.write(bytes);
        copy.close();
        const double write = msSince(t);
        std::printf("cover %5lld KB  save %8.1f ms%s%s  write of the file %6.2f ms  ratio %6.1f\n",
                    static_cast<long long>(size >> 10), save, ok ? "" : " (FAILED)",
                    inode(path) == before ? " (in place)" : " (new copy)", write, save / write);
        if (!ok)
            std::printf("  %s\n", qPrintable(error));
    }
    return 0;
}
