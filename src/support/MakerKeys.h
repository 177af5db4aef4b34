#pragma once
// Preference keys, paths and file names of the remote configuration, the
// startup report and the product recommendations.
#include <QLatin1String>

namespace MakerKeys {
// Remote switches, written by the configuration answer.
inline constexpr QLatin1String kSupportVOB{"SupportVOBKey"};
inline constexpr QLatin1String kExperimental{"ExperimentalKey"};
// Show the product window at launch; missing means true.
inline constexpr QLatin1String kShowProductsStartUp{"ShowProductsStartUpKey"};

// Paths on the maker's service.
inline constexpr QLatin1String kConfigPath{"/common_task/getconfig.php"};
inline constexpr QLatin1String kReportStartupPath{"/common_task/reportstartup.php"};
inline constexpr QLatin1String kProductsPath{"/jsons/products.json"};

// The product list cache, in the documents folder, and the list shipped with us.
inline constexpr QLatin1String kProductsCacheName{".zan_products.json"};
inline constexpr QLatin1String kDefaultProductsResource{":/maker/products.json"};

// The channel number the startup report carries.
inline constexpr int kChannelId = 5;
// Replies of the maker's service are small; anything larger is refused.
inline constexpr qint64 kMaxBodyBytes = 1024 * 1024;
}  // namespace MakerKeys
