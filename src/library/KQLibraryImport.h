#pragma once
// One import run of the library, on a loading thread of its own.
//
// The run expands its paths into candidates (folders are scanned), skips the
// candidates that the library held when the run started or that the run met
// before, opens the rest with the engine (several at a time, results kept in
// candidate order), and hands the new files in that order to the main thread,
// which inserts them. Progress goes out at most every kPostIntervalMs, so the
// main thread gets a few large batches rather than thousands of small posts.
// The library list itself is only ever touched on the main thread.
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <functional>
#include <thread>

#include "engine/OrvaAudioFile.h"

class KQLibraryViewController;
class KQTrustedPathViewCtl;

class KQLibraryImport {
public:
    static constexpr int kPostIntervalMs = 50;
    static const QStringList &audioExtensions();  // the folder scan's filter

    KQLibraryImport(KQLibraryViewController *ctl, quint64 id, const QStringList &paths, int index,
                    QSet<QString> snapshot, std::atomic<bool> *cancel, KQTrustedPathViewCtl *trustedStore);
    ~KQLibraryImport();  // stops the run between files and waits for its thread

    void start();
    void join();
    quint64 id() const { return mId; }

    // State kept by the main thread while the run inserts.
    int insertPos = -1;
    bool overlapping = false;  // another run worked on the list meanwhile
    int lateDuplicates = 0;    // found on insertion, from overlapping runs

    // Expands paths (no symbolic link followed for a given path): a folder
    // gives its audio files (GlobalFun::fileListAtDirenctory) and is reported
    // to onFolder; anything else stands for itself; a path whose status
    // cannot be read is reported and skipped. onScanning, when given, is
    // called now and then while folders are scanned (from any thread).
    static QStringList expandPaths(const QStringList &paths, const std::function<void(const QString &)> &onFolder,
                                   const std::function<void()> &onScanning = {});
    static int openerThreadCount(qsizetype files);

    // Where a batch of n new files goes in a library of `count` files when
    // the run's insertion position is `pos`, and the position after it. Each
    // file goes to the position if that lies within the list (0 .. count),
    // moving the position on by one, and is appended otherwise; so a
    // position past the end appends until the list has grown up to it, and
    // from there on follows the end.
    struct Placement {
        qsizetype at;
        int nextPos;
    };
    static Placement placeBatch(int pos, qsizetype count, qsizetype n);

private:
    void run();
    // The user's cancel, or the run given up because its controller goes
    // away (which a cancel during the folder scan must not undo).
    bool stopped() const { return mAbandoned.load() || mCancel->load(); }

    QPointer<KQLibraryViewController> mCtl;  // dereferenced only on the main thread
    quint64 mId;
    QStringList mPaths;
    QSet<QString> mSnapshot;
    std::atomic<bool> *mCancel;
    std::atomic<bool> mAbandoned{false};
    KQTrustedPathViewCtl *mTrustedStore;
    std::thread mThread;
};
