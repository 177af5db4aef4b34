#pragma once
// Keys of the preferences store that the library reads and writes, and the
// names of the images it shows. QLatin1String converts implicitly to QString.
#include <QLatin1String>

namespace LibraryKeys {
// Search category code of the search field (int; default 1).
inline constexpr QLatin1String kSearchType{"SearchType"};
}  // namespace LibraryKeys

namespace LibraryImages {
// The sort button shows the direction of the last sort from the sort menu.
inline constexpr QLatin1String kSortAscending{"lib_sort_asend"};
inline constexpr QLatin1String kSortDescending{"lib_sort_desend"};
}  // namespace LibraryImages
