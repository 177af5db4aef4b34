#include "platform/Secrets.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <qt6keychain/keychain.h>

#include "platform/HttpTransfer_p.h"
#include "platform/KQLog.h"
#include "platform/MainThread.h"

namespace {
const QString kService = QStringLiteral("org.velmora.Velmora");

// QtKeychain over the session bus. Each call waits for its job in a local
// event loop on the main thread.
class KeychainBackend : public SecretBackend {
public:
    bool isAvailable() override
    {
        if (!mChecked) {
            mChecked = true;
            mAvailable = probe();
        }
        return mAvailable;
    }

    std::optional<QString> read(const QString &key, QString *error) override
    {
        QKeychain::ReadPasswordJob job(kService);
        job.setAutoDelete(false);
        job.setKey(key);
        run(job);
        if (job.error() == QKeychain::EntryNotFound)
            return std::nullopt;
        if (job.error() != QKeychain::NoError) {
            if (error)
                *error = job.errorString();
            return std::nullopt;
        }
        return job.textData();
    }

    bool write(const QString &key, const QString &value, QString *error) override
    {
        QKeychain::WritePasswordJob job(kService);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(key);
        job.setTextData(value);
        run(job);
        if (job.error() != QKeychain::NoError) {
            if (error)
                *error = job.errorString();
            return false;
        }
        return true;
    }

    bool remove(const QString &key, QString *error) override
    {
        QKeychain::DeletePasswordJob job(kService);
        job.setAutoDelete(false);
        job.setKey(key);
        run(job);
        if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) {
            if (error)
                *error = job.errorString();
            return false;
        }
        return true;
    }

private:
    static void run(QKeychain::Job &job)
    {
        QEventLoop loop;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    static bool probe()
    {
        // Command-line tools without an application object have no event loop for the jobs.
        if (qEnvironmentVariableIntValue("VELMORA_NO_KEYCHAIN") != 0 || !QCoreApplication::instance())
            return false;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface())
            return false;
        const QStringList services = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                      QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
        for (const QString &s : services)
            if (bus.interface()->isServiceRegistered(s).value())
                return true;
        const QStringList activatable = bus.interface()->activatableServiceNames().value();
        for (const QString &s : services)
            if (activatable.contains(s))
                return true;
        return false;
    }

    bool mChecked = false;
    bool mAvailable = false;
};

struct CachedValue {
    bool loaded = false;
    QString value;
};

// The backend is touched on the main thread only, never under the lock: a
// keychain call waits in an event loop, in which other code may ask again.
std::unique_ptr<SecretBackend> gBackend;
QMutex gMutex;  // guards the cache, which workers read
QHash<int, CachedValue> gCache;

SecretBackend &mainThreadBackend()
{
    if (!gBackend)
        gBackend = std::make_unique<KeychainBackend>();
    return *gBackend;
}

std::optional<QString> cachedValue(Secret secret)
{
    QMutexLocker lock(&gMutex);
    const CachedValue c = gCache.value(int(secret));
    return c.loaded ? std::optional<QString>(c.value) : std::nullopt;
}

void storeCached(Secret secret, const QString &value)
{
    QMutexLocker lock(&gMutex);
    gCache[int(secret)] = {true, value};
}

// Runs fn on the main thread (directly when already there).
void onMainThread(const std::function<void()> &fn)
{
    if (!QCoreApplication::instance() || MainThread::isMainThread())
        fn();
    else
        MainThread::postAndWait(fn);
}

QString environmentValue(Secret secret)
{
    return qEnvironmentVariable(Secrets::environmentVariable(secret).toLatin1());
}

QString keychainValue(Secret secret)
{
    if (const auto cached = cachedValue(secret))
        return *cached;
    QString value;
    onMainThread([secret, &value] {
        if (const auto cached = cachedValue(secret)) {
            value = *cached;
            return;
        }
        SecretBackend &backend = mainThreadBackend();
        if (backend.isAvailable()) {
            QString error;
            value = backend.read(Secrets::keychainKey(secret), &error).value_or(QString());
            if (!error.isEmpty())
                KQLog(QStringLiteral("keychain: cannot read %1: %2").arg(Secrets::keychainKey(secret), error));
        }
        // A failed read is not retried until reload(): the user is not asked again and again.
        storeCached(secret, value);
    });
    KQLogging::addRedactedValue(value);
    return value;
}
}  // namespace

QList<Secret> Secrets::all()
{
    return {Secret::LastfmApiKey, Secret::CatalogueAccessKeyId, Secret::CatalogueSecretKey,
            Secret::CatalogueAssociateTag};
}

QString Secrets::keychainKey(Secret secret)
{
    switch (secret) {
    case Secret::LastfmApiKey: return QStringLiteral("LastfmApiKey");
    case Secret::CatalogueAccessKeyId: return QStringLiteral("CatalogueAccessKeyId");
    case Secret::CatalogueSecretKey: return QStringLiteral("CatalogueSecretKey");
    case Secret::CatalogueAssociateTag: return QStringLiteral("CatalogueAssociateTag");
    }
    return {};
}

QString Secrets::environmentVariable(Secret secret)
{
    switch (secret) {
    case Secret::LastfmApiKey: return QStringLiteral("VELMORA_LASTFM_API_KEY");
    case Secret::CatalogueAccessKeyId: return QStringLiteral("VELMORA_CATALOGUE_ACCESS_KEY_ID");
    case Secret::CatalogueSecretKey: return QStringLiteral("VELMORA_CATALOGUE_SECRET_KEY");
    case Secret::CatalogueAssociateTag: return QStringLiteral("VELMORA_CATALOGUE_ASSOCIATE_TAG");
    }
    return {};
}

QString Secrets::value(Secret secret)
{
    const QString env = environmentValue(secret);
    if (!env.isEmpty()) {
        KQLogging::addRedactedValue(env);
        return env;
    }
    return keychainValue(secret);
}

Secrets::Source Secrets::source(Secret secret)
{
    if (!environmentValue(secret).isEmpty())
        return Source::Environment;
    return keychainValue(secret).isEmpty() ? Source::None : Source::Keychain;
}

bool Secrets::isSet(Secret secret) { return !value(secret).isEmpty(); }

bool Secrets::setValue(Secret secret, const QString &value, QString *error)
{
    KQLogging::addRedactedValue(value);
    bool ok = false;
    QString problem;
    onMainThread([&] {
        SecretBackend &backend = mainThreadBackend();
        if (!backend.isAvailable()) {
            problem = unavailableText();
            return;
        }
        const QString key = keychainKey(secret);
        ok = value.isEmpty() ? backend.remove(key, &problem) : backend.write(key, value, &problem);
        if (ok)
            storeCached(secret, value);
        else
            problem =
                HttpInternal::text("keychain_write_failed", "The keychain did not store the key: %1").arg(problem);
    });
    if (!ok) {
        KQLog(QStringLiteral("keychain: cannot store %1: %2").arg(keychainKey(secret), problem));
        if (error)
            *error = problem;
    }
    return ok;
}

bool Secrets::remove(Secret secret, QString *error) { return setValue(secret, QString(), error); }

bool Secrets::keychainAvailable()
{
    bool available = false;
    onMainThread([&available] { available = mainThreadBackend().isAvailable(); });
    return available;
}

QString Secrets::unavailableText()
{
    return HttpInternal::text(
        "keychain_unavailable",
        "No keychain service is running (Secret Service or KWallet), so keys cannot be stored here. Velmora uses the "
        "environment variables instead (VELMORA_LASTFM_API_KEY, VELMORA_CATALOGUE_ACCESS_KEY_ID, "
        "VELMORA_CATALOGUE_SECRET_KEY, VELMORA_CATALOGUE_ASSOCIATE_TAG).");
}

void Secrets::reload()
{
    QMutexLocker lock(&gMutex);
    gCache.clear();
}

void Secrets::setBackendForTesting(std::unique_ptr<SecretBackend> backend)
{
    gBackend = std::move(backend);
    reload();
}

// ---------------------------------------------------------------------------

struct FakeKeychain::State {
    mutable QMutex mutex;
    bool available = true;
    bool failWrites = false;
    QMap<QString, QString> entries;
    int reads = 0;
};

namespace {
class FakeBackend : public SecretBackend {
public:
    explicit FakeBackend(std::shared_ptr<FakeKeychain::State> state) : mState(std::move(state)) { }
    bool isAvailable() override
    {
        QMutexLocker lock(&mState->mutex);
        return mState->available;
    }
    std::optional<QString> read(const QString &key, QString *) override
    {
        QMutexLocker lock(&mState->mutex);
        ++mState->reads;
        if (!mState->entries.contains(key))
            return std::nullopt;
        return mState->entries.value(key);
    }
    bool write(const QString &key, const QString &value, QString *error) override
    {
        QMutexLocker lock(&mState->mutex);
        if (mState->failWrites) {
            if (error)
                *error = QStringLiteral("refused by the fake keychain");
            return false;
        }
        mState->entries.insert(key, value);
        return true;
    }
    bool remove(const QString &key, QString *error) override
    {
        QMutexLocker lock(&mState->mutex);
        if (mState->failWrites) {
            if (error)
                *error = QStringLiteral("refused by the fake keychain");
            return false;
        }
        mState->entries.remove(key);
        return true;
    }

private:
    std::shared_ptr<FakeKeychain::State> mState;
};
}  // namespace

FakeKeychain::FakeKeychain(bool available) : mState(std::make_shared<State>())
{
    mState->available = available;
    Secrets::setBackendForTesting(std::make_unique<FakeBackend>(mState));
}

FakeKeychain::~FakeKeychain() { Secrets::setBackendForTesting(nullptr); }

void FakeKeychain::setAvailable(bool available)
{
    QMutexLocker lock(&mState->mutex);
    mState->available = available;
}

void FakeKeychain::setFailWrites(bool fail)
{
    QMutexLocker lock(&mState->mutex);
    mState->failWrites = fail;
}

QMap<QString, QString> FakeKeychain::entries() const
{
    QMutexLocker lock(&mState->mutex);
    return mState->entries;
}

void FakeKeychain::setEntry(const QString &key, const QString &value)
{
    {
        QMutexLocker lock(&mState->mutex);
        mState->entries.insert(key, value);
    }
    Secrets::reload();
}

int FakeKeychain::readCount() const
{
    QMutexLocker lock(&mState->mutex);
    return mState->reads;
}
