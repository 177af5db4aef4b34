#pragma once
// Where the web services are: base addresses (scheme and host, https wherever
// the service offers it) and the maker's addresses, as preferences under the
// group "Services/". Defaults come from resources/services/defaults.json
// (embedded); a stored value wins, and a stored empty value means "no
// service": callers then send nothing.
//
//   const QString base = Services::base(Services::kLastfmHost);   // "https://ws.audioscrobbler.com"
//   if (base.isEmpty()) return;                                   // switched off
//   const QUrl url(base + u"/2.0/?method=album.getinfo&..."_s);
//
// A new service adds its key here and its default to defaults.json.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace Services {
inline constexpr char kLastfmHost[] = "Services/LastfmHost";
inline constexpr char kQianQianHost[] = "Services/QianQianHost";  // plain http: all it speaks
inline constexpr char kBaiduHost[] = "Services/BaiduHost";        // plain http: all it speaks
inline constexpr char kMusicBrainzHost[] = "Services/MusicBrainzHost";
inline constexpr char kCoverArtArchiveHost[] = "Services/CoverArtArchiveHost";
inline constexpr char kLrclibHost[] = "Services/LrclibHost";
// The product catalogue (Amazon Product Advertising API), one endpoint per
// marketplace; requests go to <base>/onca/xml.
inline constexpr char kCatalogueHostUS[] = "Services/CatalogueHostUS";
inline constexpr char kCatalogueHostCA[] = "Services/CatalogueHostCA";
inline constexpr char kCatalogueHostDE[] = "Services/CatalogueHostDE";
inline constexpr char kCatalogueHostCN[] = "Services/CatalogueHostCN";
inline constexpr char kCatalogueHostUK[] = "Services/CatalogueHostUK";
inline constexpr char kCatalogueHostJP[] = "Services/CatalogueHostJP";
inline constexpr char kCatalogueHostFR[] = "Services/CatalogueHostFR";
inline constexpr char kCatalogueHostES[] = "Services/CatalogueHostES";
inline constexpr char kCatalogueHostIT[] = "Services/CatalogueHostIT";
// The lyric web sites whose search pages the lyrics panel opens in the
// browser, in the order of its pop-up (each takes its own path and query).
inline constexpr char kLyricSite0Host[] = "Services/LyricSite0Host";  // "/<artist>:<title>"
inline constexpr char kLyricSite1Host[] = "Services/LyricSite1Host";  // "/search.php?keyword=..."
inline constexpr char kLyricSite2Host[] = "Services/LyricSite2Host";  // "/search.php?q=..."
inline constexpr char kLyricSite3Host[] = "Services/LyricSite3Host";  // "/search?q=..."
inline constexpr char kLyricSite4Host[] = "Services/LyricSite4Host";  // "/search.php?category=artisttitle&search=..."
inline constexpr char kLyricSite5Host[] = "Services/LyricSite5Host";  // "/index.php?section=search&searchW=..."
// How Velmora names itself to services that ask for a contact in the
// User-Agent (MusicBrainz, LRCLIB): an e-mail or web address. Empty: the
// maker's support address or website, when set.
inline constexpr char kClientContact[] = "Services/ClientContact";
// The maker's web service and addresses; all empty by default (no maker service).
inline constexpr char kMakerHost[] = "Services/MakerHost";
inline constexpr char kMakerSupportAddress[] = "Services/MakerSupportAddress";  // an e-mail address
inline constexpr char kMakerWebsite[] = "Services/MakerWebsite";
inline constexpr char kMakerStoreLink[] = "Services/MakerStoreLink";          // this application's store page
inline constexpr char kMakerDeveloperPage[] = "Services/MakerDeveloperPage";  // the maker's page in a store

// Every key of defaults.json, sorted.
QStringList keys();
// The defaults as shipped (key -> text).
QVariantMap defaults();
QString defaultValue(const QString &key);

// The setting as it stands: the stored text (trimmed) when stored, even
// empty; else the default; else empty.
QString value(const QString &key);
// value() as a base address: without trailing "/", and empty unless it is an
// http or https address with a host. Empty means: no such service.
QString base(const QString &key);
// The same rule for a text (as typed in the preferences, before it is stored).
QString baseOf(const QString &text);
QUrl baseUrl(const QString &key);
bool isConfigured(const QString &key);

// Registers the defaults with Preferences, for code that reads the keys there.
void registerDefaults();
}  // namespace Services
