#pragma once
// Shared helpers for the QtTest executables.
#include <QString>
#include <QTemporaryDir>
#include <QTest>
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

// Tests that need what only some machines have (root to mount a file system,
// python3-mutagen, ../shared) start with VELMORA_SYSTEM_TEST(). CTest runs
// them in an entry of their own, <test>_system (velmora_add_test's
// SYSTEM_TESTS), where a missing requirement skips them with
// VELMORA_SKIP_LOUDLY: that entry then reports "Skipped" in CTest's summary.
// CI runs as root with every package installed, so it runs them all.
inline constexpr int kLoudSkipExit = 77;
void noteLoudSkip(const char *why);
// QtTest's result, or kLoudSkipExit when everything passed but something was
// skipped loudly.
int exitStatus(int qtestResult);
}  // namespace TestSupport

#define VELMORA_SYSTEM_TEST()                                                \
    do {                                                                     \
        if (qEnvironmentVariableIsSet("VELMORA_SYSTEM_TESTS_ELSEWHERE"))     \
            QSKIP("runs in the _system entry of this test executable");      \
    } while (false)

#define VELMORA_SKIP_LOUDLY(why)                                             \
    do {                                                                     \
        TestSupport::noteLoudSkip(why);                                      \
        QSKIP(why);                                                          \
    } while (false)

// Points Preferences at a fresh file in a temporary folder for the life of the object.
class TempPreferences {
public:
    TempPreferences();
    ~TempPreferences();
    QString path() const;

private:
    QTemporaryDir mDir;
};
