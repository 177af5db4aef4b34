#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/Preferences.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<int> gLoudSkips{0};
}

void TestSupport::noteLoudSkip(const char *why)
{
    ++gLoudSkips;
    std::fprintf(stderr, "*** SKIPPED %s: %s ***\n", QTest::currentTestFunction(), why);
}

int TestSupport::exitStatus(int qtestResult)
{
    return qtestResult == 0 && gLoudSkips.load() > 0 ? kLoudSkipExit : qtestResult;
}

QString TestSupport::sharedDir()
{
    const QString dir = qEnvironmentVariable("VELMORA_SHARED_DIR");
    return QFileInfo(dir).isDir() ? dir : QString();
}

QString TestSupport::fixturesDir() { return qEnvironmentVariable("VELMORA_FIXTURES_DIR"); }

QString TestSupport::fixture(const QString &name) { return fixturesDir() + QLatin1Char('/') + name; }

QString TestSupport::copyFixture(const QString &name, const QString &folder, const QString &newName)
{
    const QString target = folder + QLatin1Char('/') + (newName.isEmpty() ? name : newName);
    QFile::remove(target);
    if (!QFile::copy(fixture(name), target))
        return {};
    QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner | QFile::ReadOwner);
    return target;
}

TempPreferences::TempPreferences() { Preferences::useFileForTesting(path()); }

TempPreferences::~TempPreferences() { Preferences::useFileForTesting(QString()); }

QString TempPreferences::path() const { return mDir.path() + QStringLiteral("/Velmora.conf"); }
