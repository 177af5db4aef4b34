#pragma once
// Keys of the preferences store that the preferences layer reads and writes.
#include <QLatin1String>

namespace PrefsKeys {
// Array of folder bookmark records (byte blobs), in the order added.
inline constexpr QLatin1String kBookmarksKey{"BookmarksKey"};
}  // namespace PrefsKeys
