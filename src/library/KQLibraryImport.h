#pragma once
// One import run of the library, on a loading thread of its own.
//
// The run expands its paths into candidates (folders are scanned), skips the
// candidates that the library held when the run started or that the run met
// before, opens the rest with the engine (several at a time, results kept in
// candidate order), and hands the new files in that order to the main thread,
// which inserts them. Progress goes out every kPostIntervalMs: while folders
// are scanned and duplicates looked for as well as while files are opened,
// so the sheet never goes quiet, yet the main thread gets a few large batches
// rather than thousands of small posts. A cancel or the controller going
// away stops every step within a few entries. The library list itself is
// only ever touched on the main thread.
#include <QList>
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
    // The extensions folder scans gather: the ones the engine reads.
    static const QStringList &audioExtensions();

    // A path the run could not import, and why (the system's or the engine's words).
    struct Refusal {
        QString path;
        QString reason;
    };
    // What the run could not import: how many files, and the first few of them.
    struct Refusals {
        static constexpr int kShown = 5;
        int count = 0;
        QList<Refusal> first;
        void add(const QString &path, const QString &reason);
    };

    KQLibraryImport(KQLibraryViewController *ctl, quint64 id, const QStringList &paths, int index,
                    QSet<QString> snapshot, std::atomic<bool> *cancel, KQTrustedPathViewCtl *trustedStore);
    // Stops the run and waits for its thread, which gives up within a few
    // entries of a folder scan or between two files.
    ~KQLibraryImport();

    void start();
    void join();
    quint64 id() const { return mId; }

    // State kept by the main thread while the run inserts.
    int insertPos = -1;
    bool overlapping = false;  // another run worked on the list meanwhile
    int lateDuplicates = 0;    // found on insertion, from overlapping runs

    // Paths expanded into the files to open: a folder gives its audio files
    // (GlobalFun::fileListAtDirenctory) and is listed in `folders`; anything
    // else (no symbolic link followed for a given path) stands for itself; a
    // path whose status cannot be read goes to `unreadable`. All three keep
    // the order of the paths.
    struct Expansion {
        QStringList candidates;
        QStringList folders;
        QList<Refusal> unreadable;
        bool stopped = false;  // goOn said no: the lists hold only what came before
    };
    // goOn, when given, is called for every path and every entry of a scanned
    // folder (from several threads for a long list); false stops the expansion.
    static Expansion expandPaths(const QStringList &paths, const std::function<bool()> &goOn = {});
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
    // The user's cancel, or the run given up because its controller goes away.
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
