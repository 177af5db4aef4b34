#pragma once
// Real-size audio files for the benches: 4-minute tracks of pink noise (so
// FLAC does not shrink to nothing), tagged as files of a library are, made by
// ffmpeg at bench time; or a folder given on the command line that holds
// sample.mp3, sample.flac, sample.m4a and sample.ogg.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace RealSize {

inline const QStringList &formats()
{
    static const QStringList f{QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("m4a"), QStringLiteral("ogg")};
    return f;
}

// Makes the four files in `folder` (unless they are there); false with a reason.
inline bool make(const QString &folder, QString *error, int seconds = 240)
{
    for (const QString &ext : formats()) {
        const QString out = QDir(folder).filePath(QStringLiteral("sample.") + ext);
        if (QFileInfo(out).size() > 0)
            continue;
        QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("anoisesrc=color=pink:sample_rate=44100:amplitude=0.5:duration=%1").arg(seconds),
                         QStringLiteral("-ac"), QStringLiteral("2"),
                         QStringLiteral("-metadata"), QStringLiteral("title=Pink noise"),
                         QStringLiteral("-metadata"), QStringLiteral("artist=The Bench"),
                         QStringLiteral("-metadata"), QStringLiteral("album=Real Size"),
                         QStringLiteral("-metadata"), QStringLiteral("track=1/10")};
        if (ext == QLatin1String("mp3"))
            args << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-b:a") << QStringLiteral("192k");
        else if (ext == QLatin1String("flac"))
            args << QStringLiteral("-c:a") << QStringLiteral("flac");
        else if (ext == QLatin1String("m4a"))
            args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("192k");
        else
            args << QStringLiteral("-c:a") << QStringLiteral("libvorbis") << QStringLiteral("-q:a") << QStringLiteral("2");
        args << out;
        QProcess p;
        p.start(QStringLiteral("ffmpeg"), args);
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            *error = QStringLiteral("ffmpeg could not make %1: %2").arg(out, QString::fromLocal8Bit(p.readAllStandardError()));
            return false;
        }
    }
    return true;
}

inline bool present(const QString &folder)
{
    for (const QString &ext : formats()) {
        if (!QFileInfo(QDir(folder).filePath(QStringLiteral("sample.") + ext)).isFile())
            return false;
    }
    return true;
}

}  // namespace RealSize
