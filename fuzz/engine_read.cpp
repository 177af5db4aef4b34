// The engine opening a file that anyone may have made: the bytes are written
// to a file with the extension FUZZ_EXT, opened through OrvaAudioFileMgr, and
// every value and every picture read. A refusal must say why in the log.
#include "FuzzSupport.h"

#include "engine/OrvaAudioFile.h"

#include <QDir>

VELMORA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Run run;
    const QString path = QDir(Fuzz::scratchDir()).filePath(QStringLiteral("input." FUZZ_EXT));
    if (!Fuzz::writeFile(path, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))))
        Fuzz::fail(QStringLiteral("cannot write %1").arg(path));

    OrvaAudioFilePtr file = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    if (!file) {
        const QStringList log = Fuzz::takeLog();
        Fuzz::check(!log.isEmpty() && log.last().contains(path), QStringLiteral("a refused file was not logged"));
        return 0;
    }
    qsizetype total = 0;
    for (const QString &v :
         {file->title(), file->artist(), file->album(), file->albumArtist(), file->composer(), file->genre(),
          file->date(), file->comment(), file->grouping(), file->publisher(), file->copyright(), file->lyric(),
          file->track(), file->discNumber(), file->fileKind(), file->strTagVersion(), file->fileName()})
        total += v.size();
    Fuzz::check(file->duration() >= 0 && file->bitrate() >= 0 && file->sampleRate() > 0 && file->channels() >= 0,
                QStringLiteral("negative audio properties"));
    Fuzz::check(file->fileSize() == qint64(size),
                QStringLiteral("file size %1 read as %2").arg(size).arg(file->fileSize()));
    Fuzz::check(!file->hasUnsavedEdits(), QStringLiteral("a file just read has edits"));

    const QList<OrvaPicture> pictures = file->albumImg();
    for (const OrvaPicture &p : pictures)
        total += p.data.size() + p.mimeType.size() + p.description.size();
    // Loading them into the map (as the artwork panel does) reads them again.
    const QList<OrvaPicture> held =
        file->dicReadInfo().value(file->dicMap().value(QStringLiteral("AlbumImg"))).value<QList<OrvaPicture>>();
    Fuzz::check(held == pictures, QStringLiteral("the pictures read differently the second time"));
    Fuzz::check(!file->hasUnsavedEdits(), QStringLiteral("reading the pictures counted as an edit"));
    return total < 0;
}
