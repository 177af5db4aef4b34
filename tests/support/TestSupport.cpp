#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include "platform/Preferences.h"

QString TestSupport::sharedDir()
{
    const QString dir = qEnvironmentVariable("VELMORA_SHARED_DIR");
    return QFileInfo(dir).isDir() ? dir : QString();
}

QString TestSupport::fixturesDir() { return qEnvironmentVariable("VELMORA_FIXTURES_DIR"); }

QString TestSupport::fixture(const QString &name) { return fixturesDir() + QLatin1Char('/') + name; }

TempPreferences::TempPreferences() { Preferences::useFileForTesting(path()); }

TempPreferences::~TempPreferences() { Preferences::useFileForTesting(QString()); }

QString TempPreferences::path() const { return mDir.path() + QStringLiteral("/Velmora.conf"); }
