#pragma once
// Shared helpers for the QtTest executables.
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace TestSupport {
// ../shared beside the checkout (real-world corpus, service replies); empty when absent.
QString sharedDir();
// The tiny generated audio files of the build (fixtures/<name>), see tests/support/CMakeLists.txt.
QString fixturesDir();
QString fixture(const QString &name);
// Copies fixture `name` into `folder` (as `newName` when given) and makes the
// copy writable; returns its path, or an empty text on failure.
QString copyFixture(const QString &name, const QString &folder, const QString &newName = {});
}  // namespace TestSupport

// Points Preferences at a fresh file in a temporary folder for the life of the object.
class TempPreferences {
public:
    TempPreferences();
    ~TempPreferences();
    QString path() const;

private:
    QTemporaryDir mDir;
};
