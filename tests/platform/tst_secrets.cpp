// Secrets (keychain through a fake, environment overrides), the log's
// redaction of secret values, and the service addresses.
#include <QtTest>

#include <QThread>

#include "TestSupport.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "platform/Secrets.h"
#include "platform/Services.h"

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Secret)

namespace {
// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const QString &name, const QByteArray &value) : mName(name.toLatin1()), mOld(qgetenv(mName))
    {
        mHad = qEnvironmentVariableIsSet(mName.constData());
        if (value.isNull())
            qunsetenv(mName.constData());
        else
            qputenv(mName.constData(), value);
    }
    ~ScopedEnv()
    {
        if (mHad)
            qputenv(mName.constData(), mOld);
        else
            qunsetenv(mName.constData());
    }

private:
    QByteArray mName;
    QByteArray mOld;
    bool mHad = false;
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class TestSecrets : public QObject {
    Q_OBJECT
private slots:
    void init();

    void environmentOverridesKeychain_data();
    void environmentOverridesKeychain();
    void writesGoToTheKeychainOnly();
    void noKeychainMeansNoStorage();
    void refusedWriteKeepsTheOldValue();
    void workersReadThroughTheMainThread();
    void realKeychainWithoutSessionBusIsUnavailable();

    void logLinesRedactSecrets_data();
    void logLinesRedactSecrets();

    void serviceDefaults_data();
    void serviceDefaults();
    void storedServiceValuesWin_data();
    void storedServiceValuesWin();

private:
    std::unique_ptr<TempPreferences> mPrefs;
};

void TestSecrets::init()
{
    mPrefs = std::make_unique<TempPreferences>();
    KQLogging::clearRedactedValuesForTesting();
}

void TestSecrets::environmentOverridesKeychain_data()
{
    QTest::addColumn<Secret>("secret");
    QTest::addColumn<QString>("variable");
    QTest::newRow("Last.fm") << Secret::LastfmApiKey << u"VELMORA_LASTFM_API_KEY"_s;
    QTest::newRow("access key id") << Secret::CatalogueAccessKeyId << u"VELMORA_CATALOGUE_ACCESS_KEY_ID"_s;
    QTest::newRow("secret key") << Secret::CatalogueSecretKey << u"VELMORA_CATALOGUE_SECRET_KEY"_s;
    QTest::newRow("associate tag") << Secret::CatalogueAssociateTag << u"VELMORA_CATALOGUE_ASSOCIATE_TAG"_s;
}

void TestSecrets::environmentOverridesKeychain()
{
    QFETCH(Secret, secret);
    QFETCH(QString, variable);
    QCOMPARE(Secrets::environmentVariable(secret), variable);
    FakeKeychain keychain;
    keychain.setEntry(Secrets::keychainKey(secret), u"from-keychain"_s);
    {
        ScopedEnv env(variable, QByteArray());
        QCOMPARE(Secrets::value(secret), u"from-keychain"_s);
        QCOMPARE(Secrets::source(secret), Secrets::Source::Keychain);
    }
    {
        ScopedEnv env(variable, "from-environment");
        QCOMPARE(Secrets::value(secret), u"from-environment"_s);
        QCOMPARE(Secrets::source(secret), Secrets::Source::Environment);
    }
    {
        ScopedEnv env(variable, "");  // set but empty: the keychain's value stands
        QCOMPARE(Secrets::value(secret), u"from-keychain"_s);
    }
    const int reads = keychain.readCount();
    Secrets::value(secret);
    QCOMPARE(keychain.readCount(), reads);  // kept in memory after the first read
}

void TestSecrets::writesGoToTheKeychainOnly()
{
    ScopedEnv env(u"VELMORA_LASTFM_API_KEY"_s, QByteArray());
    FakeKeychain keychain;
    QVERIFY(!Secrets::isSet(Secret::LastfmApiKey));
    QCOMPARE(Secrets::source(Secret::LastfmApiKey), Secrets::Source::None);
    const QString key = u"0123456789abcdef0123456789abcdef"_s;
    QString error;
    QVERIFY(Secrets::setValue(Secret::LastfmApiKey, key, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(keychain.entries().value(u"LastfmApiKey"_s), key);
    QCOMPARE(Secrets::value(Secret::LastfmApiKey), key);

    Preferences::shared().flush();
    QVERIFY2(!fileBytes(mPrefs->path()).contains(key.toUtf8()), "never in the preferences file");

    QVERIFY(Secrets::remove(Secret::LastfmApiKey));
    QVERIFY(!keychain.entries().contains(u"LastfmApiKey"_s));
    QVERIFY(!Secrets::isSet(Secret::LastfmApiKey));
}

void TestSecrets::noKeychainMeansNoStorage()
{
    ScopedEnv env(u"VELMORA_CATALOGUE_SECRET_KEY"_s, QByteArray());
    FakeKeychain keychain(false);
    QVERIFY(!Secrets::keychainAvailable());
    QString error;
    QVERIFY(!Secrets::setValue(Secret::CatalogueSecretKey, u"wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"_s, &error));
    QCOMPARE(error, Secrets::unavailableText());
    QVERIFY(error.contains(u"VELMORA_CATALOGUE_SECRET_KEY"_s));
    L10n::install(u"zh_CN"_s);
    QVERIFY(Secrets::unavailableText().contains(u"钥匙串"_s));
    L10n::install(u"en"_s);
    QVERIFY(keychain.entries().isEmpty());
    QVERIFY(Secrets::value(Secret::CatalogueSecretKey).isEmpty());
    Preferences::shared().flush();
    QVERIFY(!fileBytes(mPrefs->path()).contains("EXAMPLEKEY"));

    ScopedEnv set(u"VELMORA_CATALOGUE_SECRET_KEY"_s, "env-secret");
    QCOMPARE(Secrets::value(Secret::CatalogueSecretKey), u"env-secret"_s);
}

void TestSecrets::refusedWriteKeepsTheOldValue()
{
    ScopedEnv env(u"VELMORA_CATALOGUE_ASSOCIATE_TAG"_s, QByteArray());
    FakeKeychain keychain;
    QVERIFY(Secrets::setValue(Secret::CatalogueAssociateTag, u"old-tag-20"_s));
    keychain.setFailWrites(true);
    QString error;
    QVERIFY(!Secrets::setValue(Secret::CatalogueAssociateTag, u"new-tag-20"_s, &error));
    QVERIFY(error.contains(u"refused by the fake keychain"_s));
    QCOMPARE(Secrets::value(Secret::CatalogueAssociateTag), u"old-tag-20"_s);
    QVERIFY(!Secrets::remove(Secret::CatalogueAssociateTag));
    QCOMPARE(Secrets::value(Secret::CatalogueAssociateTag), u"old-tag-20"_s);
}

void TestSecrets::workersReadThroughTheMainThread()
{
    ScopedEnv env(u"VELMORA_LASTFM_API_KEY"_s, QByteArray());
    FakeKeychain keychain;
    keychain.setEntry(u"LastfmApiKey"_s, u"worker-visible"_s);
    QString seen;
    bool stored = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        seen = Secrets::value(Secret::LastfmApiKey);
        stored = Secrets::setValue(Secret::CatalogueAccessKeyId, u"AKIAIOSFODNN7EXAMPLE"_s);
    }));
    worker->start();
    // The main thread keeps its event loop running, as the application's does.
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 5000);
    QCOMPARE(seen, u"worker-visible"_s);
    QVERIFY(stored);
    QCOMPARE(keychain.entries().value(u"CatalogueAccessKeyId"_s), u"AKIAIOSFODNN7EXAMPLE"_s);
}

void TestSecrets::realKeychainWithoutSessionBusIsUnavailable()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("a session bus is running here; the real keychain is left alone");
    ScopedEnv noSwitch(u"VELMORA_NO_KEYCHAIN"_s, QByteArray());
    ScopedEnv env(u"VELMORA_LASTFM_API_KEY"_s, QByteArray());
    Secrets::setBackendForTesting(nullptr);  // the real QtKeychain backend
    QVERIFY(!Secrets::keychainAvailable());
    QVERIFY(!Secrets::setValue(Secret::LastfmApiKey, u"never-stored"_s));
    QVERIFY(Secrets::value(Secret::LastfmApiKey).isEmpty());
    Preferences::shared().flush();
    QVERIFY(!fileBytes(mPrefs->path()).contains("never-stored"));
}

void TestSecrets::logLinesRedactSecrets_data()
{
    QTest::addColumn<QString>("secretValue");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("logged");
    QTest::newRow("in a request address")
        << u"0123456789abcdef0123456789abcdef"_s
        << u"url string:https://ws.audioscrobbler.com/2.0/?method=album.getinfo&api_key=0123456789abcdef0123456789abcdef&album=X"_s
        << u"url string:https://ws.audioscrobbler.com/2.0/?method=album.getinfo&api_key=***&album=X"_s;
    QTest::newRow("percent-encoded") << u"wJalr/K7+MDENG="_s << u"Signature=wJalr%2FK7%2BMDENG%3D&x"_s
                                     << u"Signature=***&x"_s;
    QTest::newRow("twice in a line") << u"tag-20"_s << u"AssociateTag=tag-20 again tag-20"_s
                                     << u"AssociateTag=*** again ***"_s;
    QTest::newRow("no secret in the line") << u"AKIAIOSFODNN7EXAMPLE"_s << u"finished..."_s << u"finished..."_s;
}

void TestSecrets::logLinesRedactSecrets()
{
    QFETCH(QString, secretValue);
    QFETCH(QString, line);
    QFETCH(QString, logged);
    ScopedEnv env(u"VELMORA_CATALOGUE_SECRET_KEY"_s, QByteArray());
    FakeKeychain keychain;
    QVERIFY(Secrets::setValue(Secret::CatalogueSecretKey, secretValue));
    QStringList lines;
    KQLogging::setSink([&lines](const QString &l) { lines.append(l); });
    KQLog(line);
    KQLogging::setSink(nullptr);
    QCOMPARE(lines, QStringList{logged});
}

void TestSecrets::serviceDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("base");
    QTest::newRow("Last.fm") << QString::fromLatin1(Services::kLastfmHost) << u"https://ws.audioscrobbler.com"_s;
    QTest::newRow("QianQian") << QString::fromLatin1(Services::kQianQianHost) << u"http://ttlrcct.qianqian.com"_s;
    QTest::newRow("Baidu") << QString::fromLatin1(Services::kBaiduHost) << u"http://box.zhangmen.baidu.com"_s;
    QTest::newRow("MusicBrainz") << QString::fromLatin1(Services::kMusicBrainzHost) << u"https://musicbrainz.org"_s;
    QTest::newRow("Cover Art Archive") << QString::fromLatin1(Services::kCoverArtArchiveHost)
                                       << u"https://coverartarchive.org"_s;
    QTest::newRow("LRCLIB") << QString::fromLatin1(Services::kLrclibHost) << u"https://lrclib.net"_s;
    QTest::newRow("maker host") << QString::fromLatin1(Services::kMakerHost) << QString();
    QTest::newRow("maker support") << QString::fromLatin1(Services::kMakerSupportAddress) << QString();
    QTest::newRow("maker website") << QString::fromLatin1(Services::kMakerWebsite) << QString();
    QTest::newRow("maker store link") << QString::fromLatin1(Services::kMakerStoreLink) << QString();
}

void TestSecrets::serviceDefaults()
{
    QFETCH(QString, key);
    QFETCH(QString, base);
    QVERIFY(key.startsWith(u"Services/"_s));
    QVERIFY2(Services::keys().contains(key), "shipped in defaults.json");
    QCOMPARE(Services::base(key), base);
    QCOMPARE(Services::isConfigured(key), !base.isEmpty());
    QVERIFY(!Preferences::shared().isStored(key));
}

void TestSecrets::storedServiceValuesWin_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("base");
    QTest::newRow("a local fake") << u"http://127.0.0.1:8080"_s << u"http://127.0.0.1:8080"_s;
    QTest::newRow("trailing slash and spaces") << u" https://example.org/api/ "_s << u"https://example.org/api"_s;
    QTest::newRow("empty: no service") << QString() << QString();
    QTest::newRow("not a web address") << u"ftp://example.org"_s << QString();
    QTest::newRow("no scheme") << u"example.org"_s << QString();
    QTest::newRow("with a query") << u"https://example.org/?x=1"_s << QString();
}

void TestSecrets::storedServiceValuesWin()
{
    QFETCH(QString, stored);
    QFETCH(QString, base);
    const QString key = QString::fromLatin1(Services::kLastfmHost);
    Preferences::shared().setValue(key, stored);
    QCOMPARE(Services::base(key), base);
    QCOMPARE(Services::baseUrl(key), QUrl(base));
    QCOMPARE(Services::value(key), stored.trimmed());

    Services::registerDefaults();
    Preferences::shared().remove(key);
    QCOMPARE(Preferences::shared().stringValue(key), u"https://ws.audioscrobbler.com"_s);
}

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
