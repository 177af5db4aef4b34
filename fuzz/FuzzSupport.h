#pragma once
// Helpers shared by the fuzz targets (fuzz/*.cpp). Each target defines
// LLVMFuzzerTestOneInput; it is linked either with libFuzzer (the fuzz build)
// or with ReplayMain.cpp, which feeds it saved inputs (the test suite).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

namespace Fuzz {

// Once per process: a QCoreApplication, quiet logs (captured instead of
// printed, see lastLog), and a scratch folder on a memory file system where
// one exists.
void init(int *argc, char ***argv);

// Fails the run: prints `what` where libFuzzer's report goes, then aborts, so
// that libFuzzer (or the replay) keeps the input as a crash.
[[noreturn]] void fail(const QString &what);
inline void check(bool ok, const QString &what)
{
    if (!ok)
        fail(what);
}

// The folder the targets write their files to (empty at the start of a run
// of each input is up to the target).
QString scratchDir();
bool writeFile(const QString &path, const QByteArray &data);
QByteArray readFile(const QString &path);
// Files in the scratch folder, hidden ones included.
QStringList scratchEntries();
void clearScratch();
// A copy of the file at `source` in the scratch folder, by its own name; the
// run fails when it cannot be made.
QString scratchCopy(const QString &source);

// Log lines written since the last call (the targets check that a refusal
// says why).
QStringList takeLog();

// Put at the top of each run: drops what the run logged when it ends, so that
// a run keeps no memory (libFuzzer looks for leaks after any run that does).
struct Run {
    Run() { takeLog(); }
    ~Run() { takeLog(); }
};

// Splits fuzz input into pieces: each read takes what is left up to the
// next separator byte sequence, so that mutations can change one piece
// without moving the others.
class Pieces {
public:
    Pieces(const uint8_t *data, size_t size) : mData(reinterpret_cast<const char *>(data), qsizetype(size)) { }
    bool atEnd() const { return mPos >= mData.size(); }
    quint8 byte();       // 0 at the end
    QByteArray bytes();  // up to the next "\n--\n"
    QString utf8() { return QString::fromUtf8(bytes()); }
    QByteArray rest();  // all that is left

private:
    QByteArray mData;
    qsizetype mPos = 0;
};

}  // namespace Fuzz

#define VELMORA_FUZZ_INIT                                                                                              \
    extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)                                                       \
    {                                                                                                                  \
        Fuzz::init(argc, argv);                                                                                        \
        return 0;                                                                                                      \
    }
