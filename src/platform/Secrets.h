#pragma once
// Service keys and credentials: kept in the desktop keychain (Secret Service
// or KWallet, through QtKeychain; service "org.velmora.Velmora"), never in
// the preferences file, never in the log.
//
//   const QString key = Secrets::value(Secret::LastfmApiKey);   // any thread
//   if (key.isEmpty()) { /* not set: say where to set it */ }
//   QString error;
//   if (!Secrets::setValue(Secret::LastfmApiKey, typed, &error)) showError(error);
//
// An environment variable per secret overrides the keychain (for scripts,
// CI and tests); it is read on every call:
//   VELMORA_LASTFM_API_KEY            Last.fm API key
//   VELMORA_CATALOGUE_ACCESS_KEY_ID   product search access key id
//   VELMORA_CATALOGUE_SECRET_KEY      product search secret key (signs requests)
//   VELMORA_CATALOGUE_ASSOCIATE_TAG   product search associate tag
// VELMORA_NO_KEYCHAIN=1 keeps the process away from the real keychain (the
// test runner sets it; tests install FakeKeychain).
//
// Keychain values are read once and kept in memory (locked); writes go to the
// keychain first and update the copy only when it took them. Keychain calls
// run on the main thread (QtKeychain needs its event loop; they wait there in
// a local loop); from a worker they are handed to the main thread, which must
// therefore not be blocked waiting for that worker.
// When no keychain service is running (no session bus, as in CI), value()
// gives what the environment holds and setValue() fails with
// unavailableText(); nothing is ever stored in the clear instead.
//
// Every value handed out here, and every value written, is given to the log's
// redaction (KQLogging::addRedactedValue): a log line that carries it prints
// "***" in its place.
#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>

enum class Secret {
    LastfmApiKey,
    CatalogueAccessKeyId,
    CatalogueSecretKey,
    CatalogueAssociateTag,
};

// Where secrets are stored. Methods are called on the main thread only.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    virtual bool isAvailable() = 0;
    // The stored value, std::nullopt when there is none or the read failed
    // (then error says why).
    virtual std::optional<QString> read(const QString &key, QString *error) = 0;
    virtual bool write(const QString &key, const QString &value, QString *error) = 0;
    // Removing an entry that does not exist succeeds.
    virtual bool remove(const QString &key, QString *error) = 0;
};

namespace Secrets {
QList<Secret> all();
QString keychainKey(Secret secret);          // the entry name: "LastfmApiKey", ...
QString environmentVariable(Secret secret);  // "VELMORA_LASTFM_API_KEY", ...

enum class Source { None, Environment, Keychain };
// The value in force: the environment variable when set and not empty, else the keychain's.
QString value(Secret secret);
Source source(Secret secret);
bool isSet(Secret secret);

// Stores value in the keychain; an empty value removes the entry. False (and
// error) when there is no keychain or it refused. A set environment variable
// still wins over what is stored.
bool setValue(Secret secret, const QString &value, QString *error = nullptr);
bool remove(Secret secret, QString *error = nullptr);

// Whether a keychain service answers (checked once, then remembered).
bool keychainAvailable();
// "No keychain service is running ..." for the preferences pane.
QString unavailableText();

// Forgets the in-memory copies (the next value() reads the keychain again).
void reload();

// Tests, on the main thread: replace the keychain (nullptr restores the real
// one) and forget the in-memory copies. Prefer FakeKeychain.
void setBackendForTesting(std::unique_ptr<SecretBackend> backend);
}  // namespace Secrets

// Test seam: an in-memory keychain, installed for the life of the object (on
// the main thread); the real one is back when it goes. Tests of any layer use
// it to check that a secret reached the keychain and nothing else.
class FakeKeychain {
public:
    explicit FakeKeychain(bool available = true);
    ~FakeKeychain();
    FakeKeychain(const FakeKeychain &) = delete;
    FakeKeychain &operator=(const FakeKeychain &) = delete;

    void setAvailable(bool available);
    void setFailWrites(bool fail);
    // The entries as the keychain holds them (keychain key -> value).
    QMap<QString, QString> entries() const;
    void setEntry(const QString &key, const QString &value);
    int readCount() const;

    struct State;

private:
    std::shared_ptr<State> mState;
};
