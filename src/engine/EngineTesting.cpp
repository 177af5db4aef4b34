// The fault and step seam of test builds (velmora_engine_testing only).
#include "EngineFaults.h"
#include "UndoJournal.h"

#include <QMutex>

#include <atomic>

namespace {
std::atomic<unsigned> gFaults{0};
QMutex gHookLock;
std::function<void(EngineTesting::Step, const QString &)> gHook;

unsigned bit(EngineTesting::Fault f) { return f == EngineTesting::Fault::None ? 0u : 1u << unsigned(f); }
}  // namespace

namespace EngineTesting {

const char *stepName(Step step)
{
    switch (step) {
    case Step::BeforeWrite: return "before-write";
    case Step::JournalWritten: return "journal-written";
    case Step::JournalSynced: return "journal-synced";
    case Step::HalfWritten: return "half-written";
    case Step::RegionsWritten: return "regions-written";
    case Step::FileSynced: return "file-synced";
    case Step::ReadBackDone: return "read-back";
    case Step::JournalCleared: return "journal-cleared";
    case Step::CopyWritten: return "copy-written";
    case Step::CopySynced: return "copy-synced";
    case Step::Placed: return "placed";
    }
    return "?";
}

void injectFault(Fault fault) { gFaults = bit(fault); }
void addFault(Fault fault) { gFaults |= bit(fault); }
bool faultAt(Fault fault) { return (gFaults.load() & bit(fault)) != 0; }

void setStepHook(std::function<void(Step, const QString &)> hook)
{
    QMutexLocker guard(&gHookLock);
    gHook = std::move(hook);
}

void reached(Step step, const QString &path)
{
    std::function<void(Step, const QString &)> hook;
    {
        QMutexLocker guard(&gHookLock);
        hook = gHook;
    }
    if (hook)
        hook(step, path);
}

QString journalFolder() { return Engine::Journal::folder(); }
int activeJournals() { return Engine::Journal::activeCount(); }
QStringList keptJournals() { return Engine::Journal::keptAside(); }

}  // namespace EngineTesting
