#pragma once
// Test seam of the engine, built only into velmora_engine_testing (tests and
// benches): makes steps of the next saves fail, and calls a hook at each step
// of a write, so that tests can show what a failed or killed save leaves
// behind whoever runs them (root ignores folder permissions). The engine the
// application and velmora-tags link has none of it.
#ifndef VELMORA_ENGINE_TESTING
#error "EngineTesting.h is for test builds that link velmora_engine_testing"
#endif

#include <QString>
#include <QStringList>
#include <functional>

namespace EngineTesting {
enum class Fault {
    None,
    TempInFolder,       // the destination folder refuses a new file (as if read-only)
    Write,              // TagLib fails to write the tags
    Rename,             // the rename over the destination fails
    ShortWrite,         // the new copy loses its last bytes, as when the disk fills up
    JournalWrite,       // writing the undo journal fails
    JournalSync,        // flushing the undo journal to disk fails
    InPlaceWrite,       // writing over the file fails half-way
    FileSync,           // flushing the file written in place fails
    ReadBack,           // the bytes read back after an in-place write are not the ones written
    RollbackWrite,      // putting the old bytes back after a failure fails too
    NoRenameNoReplace,  // the file system has no no-replace rename
    NoHardLinks,        // the file system refuses hard links (FAT, exFAT, SMB)
};

// Where a write is; the hook is called as each step is done.
enum class Step {
    BeforeWrite,     // verified in memory, nothing on disk changed yet
    JournalWritten,  // undo journal written, not yet flushed
    JournalSynced,   // undo journal on disk
    HalfWritten,     // half of the new bytes written over the file
    RegionsWritten,  // every new byte written over the file
    FileSynced,      // the file flushed to disk
    ReadBackDone,    // the written bytes read back and found right
    JournalCleared,  // undo journal marked done
    CopyWritten,     // the new copy written beside the target
    CopySynced,      // the new copy flushed to disk
    Placed,          // the new copy put at the target
};
const char *stepName(Step step);

// Exactly this fault from now on (None: no fault).
void injectFault(Fault fault);
// This fault as well as those already injected.
void addFault(Fault fault);
void setStepHook(std::function<void(Step, const QString &path)> hook);

// The undo journals: their folder, how many still hold an unfinished write,
// and the names of those kept aside because their file changed since.
QString journalFolder();
int activeJournals();
QStringList keptJournals();
}  // namespace EngineTesting
