#pragma once
// Preference keys of saving and export, with their registered defaults.
#include <QString>
#include <QVariantMap>

namespace SaveKeys {
// Radio tag last used: 0 the files themselves, 1 an output folder.
inline constexpr char kDefaultOutPathKey[] = "defaultOutPathKey";
// Output folder text last used.
inline constexpr char kDefaultPath[] = "defaultPath";
// Drop the APE tag / the ID3v1 tag when writing an MP3 file.
inline constexpr char kStripAPEInMP3[] = "bStripAPEINMP3";
inline constexpr char kStripID3V1InMP3[] = "bStripID3V1INMP3";
// Seconds to pause after each written file (lets the progress sheet breathe);
// tests and benchmarks set it to 0.
inline constexpr char kSavePauseSeconds[] = "savePauseSeconds";

inline constexpr int kDefaultOutPathDefault = 1;
inline constexpr double kSavePauseDefault = 0.1;

// The default output folder: Music/Velmora under the user's real home.
inline QString defaultOutputFolder(const QString &realHome)
{
    return QStringLiteral("%1/Music/%2").arg(realHome, QStringLiteral("Velmora"));
}

// The defaults the application registers at start.
inline QVariantMap registeredDefaults(const QString &realHome)
{
    return {
        {QLatin1String(kDefaultOutPathKey), kDefaultOutPathDefault},
        {QLatin1String(kDefaultPath), defaultOutputFolder(realHome)},
        {QLatin1String(kStripAPEInMP3), true},
        {QLatin1String(kStripID3V1InMP3), true},
        {QLatin1String(kSavePauseSeconds), kSavePauseDefault},
    };
}
}  // namespace SaveKeys
