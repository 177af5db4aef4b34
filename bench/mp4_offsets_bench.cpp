// Saving an MP4 whose index comes before its audio, with long chunk offset
// tables (a long audiobook has one entry per half second: 72,000 for ten
// hours), so that the tags' growth moves every entry: the engine's save
// against copying the file. The cost must grow with the table, not with its
// square. Figures vary with the machine's load: run it a few times.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include "engine/OrvaAudioFile.h"

namespace {
quint32 be32At(const QByteArray &d, qsizetype at)
{
    return (quint32(quint8(d[at])) << 24) | (quint32(quint8(d[at + 1])) << 16) | (quint32(quint8(d[at + 2])) << 8)
           | quint32(quint8(d[at + 3]));
}
QByteArray be32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}
QByteArray topAtom(const QByteArray &d, const char *type)
{
    for (qsizetype at = 0; at + 8 <= d.size();) {
        const qsizetype size = be32At(d, at);
        if (size < 8)
            break;
        if (d.mid(at + 4, 4) == type)
            return d.mid(at, size);
        at += size;
    }
    return {};
}
// sample.m4a rebuilt index first, with `count` chunk offsets.
QByteArray indexFirst(const QByteArray &original, int count)
{
    const QByteArray ftyp = topAtom(original, "ftyp"), mdat = topAtom(original, "mdat");
    QByteArray moov = topAtom(original, "moov");
    const qsizetype table = moov.indexOf("stco") + 8;
    const quint32 oldCount = be32At(moov, table);
    const quint32 grow = quint32(4 * (count - int(oldCount)));
    const quint32 mdatAt = quint32(ftyp.size() + moov.size()) + grow;
    QByteArray entries = be32(quint32(count));
    for (int i = 0; i < count; ++i)
        entries += be32(mdatAt + 8 + quint32(i % 1000) * 8);
    moov.replace(table, 4 + 4 * qsizetype(oldCount), entries);
    for (const char *box : {"moov", "trak", "mdia", "minf", "stbl", "stco"}) {
        const qsizetype at = QByteArray(box) == "moov" ? 0 : moov.indexOf(box) - 4;
        moov.replace(at, 4, be32(be32At(moov, at) + grow));
    }
    return ftyp + moov + mdat;
}
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}
double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }
}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QFile in(QStringLiteral(VELMORA_BENCH_FIXTURES "/sample.m4a"));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no fixture sample.m4a in %s: build first\n", VELMORA_BENCH_FIXTURES);
        return 1;
    }
    const QByteArray original = in.readAll();
    QTemporaryDir dir;
    for (int count : {5000, 20000, 72000, 144000}) {
        const QByteArray bytes = indexFirst(original, count);
        const QString path = dir.filePath(QStringLiteral("book.m4a"));
        if (!writeFile(path, bytes))
            return 1;
        OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
        if (!f)
            return 1;
        f->setLyric(QString(20000, QLatin1Char('l')));  // more than any padding
        QElapsedTimer t;
        t.start();
        QString error;
        const bool ok = f->saveNew(path, &error);
        const double save = msSince(t);
        t.restart();
        const bool copied = writeFile(dir.filePath(QStringLiteral("copy.m4a")), bytes);
        const double copy = msSince(t);
        std::printf("%7d chunk offsets  save %8.1f ms%s  write of the file %5.2f ms%s\n", count, save,
                    ok ? "" : " (FAILED)", copy, copied ? "" : " (FAILED)");
        if (!ok)
            std::printf("  %s\n", qPrintable(error));
    }
    return 0;
}
