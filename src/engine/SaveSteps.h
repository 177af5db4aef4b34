#pragma once
// Private to src/engine: the steps of a save, each on its own. The plan and
// the verification are pure (no I/O); putting the result on disk is
// writeResult().
#include "EngineTypes.h"
#include "FileAccess.h"

namespace Engine {

class OverlayStream;

// What the object holds when a save starts.
struct PlanInput {
    Values now;                 // the values shown
    Values readValues;          // as the file held them when last read
    bool picturesHeld = false;  // the pictures entry is the truth
    QList<OrvaPicture> pictures;
    QByteArray picturesAsRead;  // digest of the pictures as they were read into the entry
    bool stripApe = false;
    bool stripId3v1 = false;
    QString encodingId;
};

// The edits a save applies to the file as it is now (`base`, read with its
// others and pictures). False with the reason when the file cannot hold them.
bool makeWritePlan(const PlanInput &in, const ReadState &base, WritePlan *plan, QString *refusal);
bool planWritesAnything(const WritePlan &plan);

// What is wrong with the result (`after`, read back before anything on disk
// changed) given the file before and the plan; empty when it is right. The
// tails are the last audio bytes of each (audioTail).
QStringList verifyWritten(const ReadState &base, const WritePlan &plan, unsigned tagsWritten, const ReadState &after,
                          const QByteArray &baseTail, const QByteArray &afterTail);

// How a reader sees a picture list, and its digest.
QStringList pictureView(const QList<OrvaPicture> &pics, Kind kind);
QByteArray pictureDigest(const QList<OrvaPicture> &pics, Kind kind);

// Where and how the result goes.
struct WriteTarget {
    QString path;              // the file to write (links resolved)
    bool isSource = false;     // the same inode as the file that was read
    Placement placement = Placement::Replace;  // for a new file at `path`
};

// Puts `content` (the file read through `sourceFd`, with the save laid over
// it) on disk at the target: over the file itself behind an undo journal
// when nothing moves (or when its folder takes no new file), else as a new
// copy beside the target, flushed and put in place. `source` identifies the
// file as it was read. On failure the target is as it was and `error` says why.
bool writeResult(const WriteTarget &target, int sourceFd, const FileIdentity &source, const OverlayStream &content,
                 QString *error);

}  // namespace Engine
