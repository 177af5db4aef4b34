#include "library/KQLibraryImport.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <vector>

#include <cerrno>

#include "library/KQLibraryViewController.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/MainThread.h"
#include "prefs/KQTrustedPathViewCtl.h"
#include "support/GlobalFun.h"

using namespace Qt::StringLiterals;

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

const QStringList &KQLibraryImport::audioExtensions()
{
    // "flac" twice, as the filter has always listed it; a doubled entry changes nothing.
    static const QStringList ext{u"mp3"_s, u"flac"_s, u"m4a"_s, u"flac"_s, u"ape"_s, u"ogg"_s};
    return ext;
}

namespace {
void expandRange(const QStringList &paths, qsizetype from, qsizetype to,
                 const std::function<void(const QString &)> &onFolder, const std::function<void()> &onScanning,
                 QStringList &candidates)
{
    const std::function<void(qsizetype)> scanned = [&](qsizetype) {
        if (onScanning)
            onScanning();
    };
    for (qsizetype i = from; i < to; ++i) {
        const QString &path = paths[i];
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            const int err = errno;  // before anything else can change it
            KQLog(u"lstat error %1: %2"_s.arg(path, qt_error_string(err)));
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            QString folder = path;
            while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
                folder.chop(1);
            candidates += GlobalFun::fileListAtDirenctory(folder, KQLibraryImport::audioExtensions(), scanned);
            if (onFolder)
                onFolder(folder);
        } else {
            candidates.append(path);  // given directly: no extension filter
        }
    }
}
}  // namespace

QStringList KQLibraryImport::expandPaths(const QStringList &paths, const std::function<void(const QString &)> &onFolder,
                                         const std::function<void()> &onScanning)
{
    // A drop of many thousand files spends its time in lstat: split it into
    // ranges expanded side by side and joined in the given order.
    constexpr qsizetype kRange = 4096;
    const qsizetype ranges = std::min<qsizetype>(8, paths.size() / kRange);
    QStringList candidates;
    if (ranges < 2) {
        expandRange(paths, 0, paths.size(), onFolder, onScanning, candidates);
        return candidates;
    }
    std::vector<QStringList> parts(static_cast<size_t>(ranges));
    // The folders are reported afterwards, in the given order, not in the
    // order the ranges happen to meet them.
    std::vector<QStringList> folders(static_cast<size_t>(ranges));
    std::vector<std::thread> threads;
    const qsizetype step = (paths.size() + ranges - 1) / ranges;
    for (qsizetype r = 0; r < ranges; ++r)
        threads.emplace_back([&, r] {
            expandRange(
                paths, r * step, std::min(paths.size(), (r + 1) * step),
                [&folders, r](const QString &f) { folders[size_t(r)].append(f); }, onScanning, parts[size_t(r)]);
        });
    for (std::thread &t : threads)
        t.join();
    candidates.reserve(paths.size());
    for (const QStringList &part : parts)
        candidates += part;
    if (onFolder)
        for (const QStringList &range : folders)
            for (const QString &f : range)
                onFolder(f);
    return candidates;
}

int KQLibraryImport::openerThreadCount(qsizetype files)
{
    const qsizetype cores = std::max(1, QThread::idealThreadCount());
    return int(std::clamp<qsizetype>(std::min<qsizetype>(cores, 8), 1, std::max<qsizetype>(1, files)));
}

KQLibraryImport::Placement KQLibraryImport::placeBatch(int pos, qsizetype count, qsizetype n)
{
    if (pos >= 0 && pos <= count)
        return {pos, int(pos + n)};
    // Negative: every file appends. Past the end: the first pos - count
    // files append; the list then reaches the position, which from there on
    // moves with each file, so the rest append too.
    if (pos < 0 || n <= pos - count)
        return {count, pos};
    return {count, int(count + n)};
}

KQLibraryImport::KQLibraryImport(KQLibraryViewController *ctl, quint64 id, const QStringList &paths, int index,
                                 QSet<QString> snapshot, std::atomic<bool> *cancel, KQTrustedPathViewCtl *trustedStore)
    : insertPos(index), mCtl(ctl), mId(id), mPaths(paths), mSnapshot(std::move(snapshot)), mCancel(cancel),
      mTrustedStore(trustedStore)
{
}

KQLibraryImport::~KQLibraryImport()
{
    mAbandoned.store(true);
    join();
}

void KQLibraryImport::start() { mThread = std::thread([this] { run(); }); }

void KQLibraryImport::join()
{
    if (mThread.joinable())
        mThread.join();
}

void KQLibraryImport::run()
{
    // While a large folder is scanned the sheet says so, at the same pace as
    // the progress of the opening below, so the user sees the run is alive.
    std::mutex scanMutex;
    auto lastScanPost = Clock::now();
    const QPointer<KQLibraryViewController> scanCtl = mCtl;
    const quint64 scanId = mId;
    const QStringList candidates = expandPaths(
        mPaths,
        [this](const QString &folder) {
            if (mTrustedStore)
                mTrustedStore->addToBookmarkWithURL(QUrl::fromLocalFile(folder));
        },
        [&] {
            std::lock_guard lock(scanMutex);
            if (Clock::now() - lastScanPost < std::chrono::milliseconds(kPostIntervalMs))
                return;
            lastScanPost = Clock::now();
            MainThread::post([scanCtl, scanId] {
                if (scanCtl)
                    scanCtl->insertImported(scanId, {}, 0.0, L10n::text("ScanningPrgText"));
            });
        });
    // A cancel pressed while folders were scanned does not stop the run.
    mCancel->store(false);

    // Which candidates are new: not in the library at the start, not met
    // before in this run. A repeat of a candidate of this run is a duplicate
    // only if that first one was opened: one the engine refused never
    // reached the library, so its repeat is refused again, not counted.
    constexpr qsizetype kInLibrary = -2;
    constexpr qsizetype kNew = -1;
    const qsizetype n = candidates.size();
    std::vector<qsizetype> repeatOf(size_t(n), kNew);  // kInLibrary, kNew, or the slot of the first one
    QStringList toOpen;
    {
        QHash<QString, qsizetype> slotOf;
        for (qsizetype i = 0; i < n; ++i) {
            if (mSnapshot.contains(candidates[i])) {
                repeatOf[size_t(i)] = kInLibrary;
            } else if (const auto it = slotOf.constFind(candidates[i]); it != slotOf.cend()) {
                repeatOf[size_t(i)] = *it;
            } else {
                slotOf.insert(candidates[i], toOpen.size());
                toOpen.append(candidates[i]);
            }
        }
        mSnapshot = {};
    }
    std::vector<char> refused(size_t(toOpen.size()), 0);

    // Openers work ahead on the new candidates; this thread takes their results in order.
    struct Slot {
        OrvaAudioFilePtr file;
        bool done = false;
    };
    std::vector<Slot> results(size_t(toOpen.size()));
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<qsizetype> next{0};
    std::atomic<bool> stop{false};
    auto opener = [&] {
        for (;;) {
            if (stop.load() || stopped())
                return;
            const qsizetype k = next.fetch_add(1);
            if (k >= toOpen.size())
                return;
            OrvaAudioFilePtr file = OrvaAudioFileMgr::createAudioFileWithPath(toOpen[k], true);
            {
                std::lock_guard lock(mutex);
                results[size_t(k)].file = std::move(file);
                results[size_t(k)].done = true;
            }
            ready.notify_all();
        }
    };
    std::vector<std::thread> openers;
    const int threads = toOpen.isEmpty() ? 0 : openerThreadCount(toOpen.size());
    for (int t = 0; t < threads; ++t)
        openers.emplace_back(opener);

    OrvaAudioFileList batch;
    double fraction = 0;
    QString text;
    bool progressPending = false;
    auto lastPost = Clock::time_point();  // the first file goes out at once
    const QPointer<KQLibraryViewController> ctl = mCtl;
    const quint64 id = mId;
    auto flush = [&] {
        if (!progressPending)
            return;
        MainThread::post([ctl, id, files = std::move(batch), fraction, text] {
            if (ctl)
                ctl->insertImported(id, files, fraction, text);
        });
        batch = {};
        progressPending = false;
        lastPost = Clock::now();
    };

    int duplicates = 0;
    qsizetype k = 0;  // next slot to take
    for (qsizetype i = 0; i < n; ++i) {
        if (stopped())
            break;
        if (const qsizetype first = repeatOf[size_t(i)]; first != kNew) {
            if (first >= 0 && refused[size_t(first)]) {
                KQLog(u"load %1 failed!"_s.arg(candidates[i]));
                continue;
            }
            KQLog(u"already exsist..."_s);
            ++duplicates;
            continue;
        }
        OrvaAudioFilePtr file;
        bool cancelled = false;
        {
            std::unique_lock lock(mutex);
            while (!results[size_t(k)].done) {
                if (stopped()) {
                    cancelled = true;
                    break;
                }
                if (ready.wait_for(lock, std::chrono::milliseconds(kPostIntervalMs)) == std::cv_status::timeout &&
                    progressPending) {
                    lock.unlock();
                    flush();  // a slow file must not hold back what is ready
                    lock.lock();
                }
            }
            if (!cancelled)
                file = std::move(results[size_t(k)].file);
        }
        if (cancelled)
            break;
        if (!file) {
            refused[size_t(k)] = 1;
            ++k;
            KQLog(u"load %1 failed!"_s.arg(candidates[i]));
            continue;
        }
        ++k;
        fraction = double(i + 1) / double(n);
        text = u"Loading \"%1\""_s.arg(file->filePath());
        batch.append(std::move(file));
        progressPending = true;
        if (Clock::now() - lastPost >= std::chrono::milliseconds(kPostIntervalMs))
            flush();
    }
    stop.store(true);
    for (std::thread &t : openers)
        t.join();
    flush();
    MainThread::post([ctl, id, duplicates] {
        if (ctl)
            ctl->endImport(id, duplicates);
    });
}
