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
QUrl baseUrl(const QString &key);
bool isConfigured(const QString &key);

// Registers the defaults with Preferences, for code that reads the keys there.
void registerDefaults();
}  // namespace Services
