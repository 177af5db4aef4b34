#include <QtTest>

#include "TestSupport.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void storedValueWinsOverDefault();
    void l10nFallsBackToKey();
};

void TestPlatform::storedValueWinsOverDefault()
{
    TempPreferences temp;
    Preferences &p = Preferences::shared();
    p.setValue(QStringLiteral("SearchType"), 6);
    p.registerDefaults({{QStringLiteral("SearchType"), 1}, {QStringLiteral("TrimLRCTime"), true}});
    QCOMPARE(p.intValue(QStringLiteral("SearchType")), 6);
    QVERIFY(p.boolValue(QStringLiteral("TrimLRCTime")));
    p.flush();
    QSettings onDisk(temp.path(), QSettings::IniFormat);
    QCOMPARE(onDisk.value(QStringLiteral("SearchType")).toInt(), 6);
    QVERIFY2(!onDisk.contains(QStringLiteral("TrimLRCTime")), "defaults are never written");
}

void TestPlatform::l10nFallsBackToKey()
{
    L10n::install(QStringLiteral("zh_CN"));
    QCOMPARE(L10n::text("OK"), QStringLiteral("好"));
    QCOMPARE(L10n::text("No Such Key Anywhere"), QStringLiteral("No Such Key Anywhere"));
    L10n::install(QStringLiteral("en"));
    QCOMPARE(L10n::text("OK"), QStringLiteral("OK"));
}

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
