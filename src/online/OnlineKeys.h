#pragma once
// Preference keys the online layer reads. The lyric and artwork options are
// registered by the main window at start (AppKeys) and written by the lyric
// preferences pane; "LyricAligenKey" is the lyrics panel's own and is not
// registered (absent means centred).
#include <QLatin1String>

namespace OnlineKeys {
inline constexpr QLatin1String kTrimLRCTime{"TrimLRCTime"};
inline constexpr QLatin1String kServerType{"ServerType"};
inline constexpr QLatin1String kPopLRCWnd{"PopLRCWnd"};
inline constexpr QLatin1String kArtWorkDownloadOptions{"ArtWorkDownloadOptionsKey"};
inline constexpr QLatin1String kLyricAligenKey{"LyricAligenKey"};

// "ServerType" values.
inline constexpr int kServerQianQian = 0;
inline constexpr int kServerBaidu = 1;
inline constexpr int kServerLrclib = 3;
}  // namespace OnlineKeys
