#pragma once
// The shared settings the main window registers at every start, with their
// defaults (a value the user stored always wins). Each key belongs to the
// subsystem that reads it; this is the one table of their start values.
#include <QLatin1String>
#include <QString>
#include <QVariantMap>

namespace AppKeys {
inline constexpr QLatin1String kTrimLRCTime{"TrimLRCTime"};
inline constexpr QLatin1String kPopLRCWnd{"PopLRCWnd"};
inline constexpr QLatin1String kServerType{"ServerType"};
inline constexpr QLatin1String kStripAPEInMP3{"bStripAPEINMP3"};
inline constexpr QLatin1String kStripID3V1InMP3{"bStripID3V1INMP3"};
inline constexpr QLatin1String kDefaultPath{"defaultPath"};
inline constexpr QLatin1String kSearchType{"SearchType"};
inline constexpr QLatin1String kDefaultOutPathKey{"defaultOutPathKey"};
inline constexpr QLatin1String kDefaultRenamePathOption{"DefaultRenamePathOptionKey"};
inline constexpr QLatin1String kDefaultRenameOutputPath{"DefaultRenameOutputPathKey"};
inline constexpr QLatin1String kArtWorkDownloadOptions{"ArtWorkDownloadOptionsKey"};
inline constexpr QLatin1String kLastRenameDateStyle{"KQ_LAST_RENAME_DATE_STYLE"};

// Music/Velmora under the user's real home folder.
inline QString defaultFolder(const QString &realHome)
{
    return QStringLiteral("%1/Music/%2").arg(realHome, QStringLiteral("Velmora"));
}

inline QVariantMap registeredDefaults(const QString &realHome)
{
    const QString folder = defaultFolder(realHome);
    return {
        {kTrimLRCTime, true},
        {kPopLRCWnd, 1},
        {kServerType, 2},
        {kStripAPEInMP3, 1},
        {kStripID3V1InMP3, 1},
        {kDefaultPath, folder},
        {kSearchType, 1},
        {kDefaultOutPathKey, 1},
        {kDefaultRenamePathOption, 1},
        {kDefaultRenameOutputPath, folder},
        {kArtWorkDownloadOptions, 0},
        {kLastRenameDateStyle, QStringLiteral("yyyy-MM-dd")},
    };
}
}  // namespace AppKeys
