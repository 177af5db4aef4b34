// Opening and reading files through the engine against a plain TagLib loop.
//
//   cmake --build build --target engine_bench && build/bench/engine_bench [N] [rounds]
//
// Makes N (default 2000) files of the five formats from the build's fixtures,
// each with its own title, then times, in the same run and over the same
// files, (a) OrvaAudioFileMgr::createAudioFileWithPath plus reading every
// field and property, and (b) TagLib::FileRef reading tag and properties.
// Prints both times, the ratio plain/engine (goal: at least 0.8) and the heap
// held per opened file with no pictures loaded (goal: at most 8 KB).
#include "engine/OrvaAudioFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <malloc.h>

#include <cstdio>
#include <vector>

namespace {

size_t heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

qint64 engineRound(const QStringList &paths, std::vector<OrvaAudioFilePtr> *keep)
{
    QElapsedTimer t;
    t.start();
    qint64 sink = 0;
    for (const QString &p : paths) {
        OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(p, true);
        if (!f)
            continue;
        sink += f->title().size() + f->artist().size() + f->album().size() + f->genre().size() + f->track().size()
                + f->date().size() + f->comment().size() + f->sampleRate() + f->bitrate() + f->channels()
                + qint64(f->duration());
        if (keep)
            keep->push_back(f);
    }
    if (sink == 42)
        std::puts("");
    return t.nsecsElapsed();
}

qint64 taglibRound(const QStringList &paths)
{
    QElapsedTimer t;
    t.start();
    qint64 sink = 0;
    for (const QString &p : paths) {
        TagLib::FileRef ref(QFile::encodeName(p).constData(), true, TagLib::AudioProperties::Average);
        if (ref.isNull() || !ref.tag())
            continue;
        const TagLib::Tag *tag = ref.tag();
        sink += tag->title().size() + tag->artist().size() + tag->album().size() + tag->genre().size()
                + tag->comment().size() + tag->track() + tag->year();
        if (auto *a = ref.audioProperties())
            sink += a->sampleRate() + a->bitrate() + a->channels() + a->lengthInMilliseconds();
    }
    if (sink == 42)
        std::puts("");
    return t.nsecsElapsed();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const QString fixtures = QStringLiteral(VELMORA_BENCH_FIXTURES);
    const QStringList kinds = {QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("m4a"),
                               QStringLiteral("ogg"), QStringLiteral("ape")};
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < n; ++i) {
        const QString ext = kinds[i % kinds.size()];
        const QString path = dir.filePath(QStringLiteral("%1-%2.%3").arg(i / 100, 3, 10, QLatin1Char('0')).arg(i).arg(ext));
        if (!QFile::copy(QDir(fixtures).filePath(QStringLiteral("sample.") + ext), path)) {
            std::fprintf(stderr, "missing fixture sample.%s in %s (build velmora_fixtures)\n", qPrintable(ext),
                         qPrintable(fixtures));
            return 1;
        }
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        // A title of its own, so that no two files are the same.
        TagLib::FileRef ref(QFile::encodeName(path).constData(), false);
        ref.tag()->setTitle(TagLib::String(QStringLiteral("Title number %1").arg(i).toStdString()));
        ref.save();
        paths << path;
    }
    engineRound(paths, nullptr);  // warm the page cache
    taglibRound(paths);

    qint64 bestEngine = -1, bestTaglib = -1;
    for (int r = 0; r < rounds; ++r) {
        const qint64 e = engineRound(paths, nullptr);
        const qint64 t = taglibRound(paths);
        bestEngine = bestEngine < 0 ? e : std::min(bestEngine, e);
        bestTaglib = bestTaglib < 0 ? t : std::min(bestTaglib, t);
    }

    std::vector<OrvaAudioFilePtr> held;
    held.reserve(size_t(n));
    malloc_trim(0);
    const size_t before = heapInUse();
    engineRound(paths, &held);
    const size_t after = heapInUse();

    std::printf("files: %d (mp3, flac, m4a, ogg, ape), best of %d rounds\n", n, rounds);
    std::printf("engine open+read: %.1f ms (%.1f us/file)\n", bestEngine / 1e6, bestEngine / 1e3 / n);
    std::printf("plain TagLib:     %.1f ms (%.1f us/file)\n", bestTaglib / 1e6, bestTaglib / 1e3 / n);
    std::printf("ratio plain/engine: %.2f (goal >= 0.80)\n", double(bestTaglib) / double(bestEngine));
    std::printf("heap per opened file (no pictures): %.0f bytes (goal <= 8192), %zu files held\n",
                double(after - before) / double(held.size()), held.size());
    return 0;
}
