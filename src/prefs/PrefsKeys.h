#pragma once
// Keys of the preferences store that the preferences layer reads and writes.
// The application registers the defaults of the shared ones at start; the
// save run, the rename run and the downloads read them.
#include <QLatin1String>

namespace PrefsKeys {
// Array of folder bookmark records (byte blobs), in the order added.
inline constexpr QLatin1String kBookmarksKey{"BookmarksKey"};

// Lyric and artwork downloads.
inline constexpr QLatin1String kTrimLRCTime{"TrimLRCTime"};  // bool
inline constexpr QLatin1String kServerType{"ServerType"};    // 0 QianQian, 1 Baidu, 3 LRCLIB, else none
inline constexpr QLatin1String kPopLRCWnd{"PopLRCWnd"};      // 0 give up, 2 first result, else ask
inline constexpr QLatin1String kArtWorkDownloadOptions{"ArtWorkDownloadOptionsKey"};  // 0 replace, 1 first, 2 last

// Saving MP3 files.
inline constexpr QLatin1String kStripAPEInMP3{"bStripAPEINMP3"};
inline constexpr QLatin1String kStripID3V1InMP3{"bStripID3V1INMP3"};

// Seconds to pause after each saved and each renamed file, with the values
// in force when nothing is stored or registered.
inline constexpr QLatin1String kSavePauseSeconds{"savePauseSeconds"};
inline constexpr QLatin1String kRenamePauseSeconds{"renamePauseSeconds"};
inline constexpr double kSavePauseFallback = 0.1;
inline constexpr double kRenamePauseFallback = 1.0;
}  // namespace PrefsKeys
