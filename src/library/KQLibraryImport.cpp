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

const QStringList &KQLibraryImport::audioExtensions() { return OrvaAudioFileMgr::audioExtensions(); }

void KQLibraryImport::Refusals::add(const QString &path, const QString &reason)
{
    ++count;
    if (first.size() < kShown)
        first.append({path, reason});
}

namespace {
void expandRange(const QStringList &paths, qsizetype from, qsizetype to, const std::function<bool()> &goOn,
                 KQLibraryImport::Expansion &out)
{
    const std::function<bool(qsizetype)> visit = [&](qsizetype) { return !goOn || goOn(); };
    for (qsizetype i = from; i < to; ++i) {
        if (!visit(0)) {
            out.stopped = true;
            return;
        }
        const QString &path = paths[i];
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            const QString reason = qt_error_string(errno);  // before anything else can change errno
            KQLog(u"lstat error %1: %2"_s.arg(path, reason));
            out.unreadable.append({path, reason});
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            QString folder = path;
            while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
                folder.chop(1);
            out.candidates += GlobalFun::fileListAtDirenctory(folder, KQLibraryImport::audioExtensions(), visit);
            if (goOn && !goOn()) {
                out.stopped = true;  // the scan gave up part way: this folder is not taken
                return;
            }
            out.folders.append(folder);
        } else {
            out.candidates.append(path);  // given directly: no extension filter
        }
    }
}
}  // namespace

KQLibraryImport::Expansion KQLibraryImport::expandPaths(const QStringList &paths, const std::function<bool()> &goOn)
{
    // A drop of many thousand files spends its time in lstat: split it into
    // ranges expanded side by side and joined in the given order.
    constexpr qsizetype kRange = 4096;
    const qsizetype ranges = std::min<qsizetype>(8, paths.size() / kRange);
    if (ranges < 2) {
        Expansion out;
        expandRange(paths, 0, paths.size(), goOn, out);
        return out;
    }
    std::vector<Expansion> parts(static_cast<size_t>(ranges));
    std::vector<std::thread> threads;
    const qsizetype step = (paths.size() + ranges - 1) / ranges;
    for (qsizetype r = 0; r < ranges; ++r)
        threads.emplace_back(
            [&, r] { expandRange(paths, r * step, std::min(paths.size(), (r + 1) * step), goOn, parts[size_t(r)]); });
    for (std::thread &t : threads)
        t.join();
    Expansion out;
    out.candidates.reserve(paths.size());
    for (Expansion &part : parts) {
        out.candidates += part.candidates;
        out.folders += part.folders;
        out.unreadable += part.unreadable;
        out.stopped = out.stopped || part.stopped;
    }
    return out;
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
    const QPointer<KQLibraryViewController> ctl = mCtl;
    const quint64 id = mId;

    // Until the first file is opened the sheet shows that the run is
    // preparing, as often as the files' progress later: listing folders,
    // sorting their entries and looking for duplicates take long for a
    // hundred thousand files, and longer on a slow disk.
    const auto nowNs = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    };
    constexpr qint64 kIntervalNs = qint64(kPostIntervalMs) * 1000 * 1000;
    std::atomic<qint64> lastPostNs{nowNs()};
    const std::function<bool()> goOn = [&] {
        if (stopped())
            return false;
        const qint64 now = nowNs();
        qint64 last = lastPostNs.load(std::memory_order_relaxed);
        if (now - last >= kIntervalNs && lastPostNs.compare_exchange_strong(last, now)) {
            MainThread::post([ctl, id] {
                if (ctl)
                    ctl->insertImported(id, {}, 0.0, L10n::text("ScanningPrgText"));
            });
        }
        return true;
    };

    int duplicates = 0;
    Refusals refusals;
    QSet<QString> refusedPaths;  // each file counted once, however often it was given
    auto refuse = [&](const QString &path, const QString &reason) {
        if (!refusedPaths.contains(path)) {
            refusedPaths.insert(path);
            refusals.add(path, reason);
        }
    };
    auto finish = [&] {
        const bool cancelled = mCancel->load();
        MainThread::post([ctl, id, duplicates, refusals = cancelled ? Refusals() : refusals] {
            if (ctl)
                ctl->endImport(id, duplicates, refusals);
        });
    };

    // A cancel stops the scan too: on a network share it may take minutes.
    Expansion expansion = expandPaths(mPaths, goOn);
    for (const Refusal &r : std::as_const(expansion.unreadable))
        refuse(r.path, r.reason);
    if (expansion.stopped || stopped()) {
        finish();
        return;
    }
    for (const QString &folder : std::as_const(expansion.folders))
        if (mTrustedStore)
            mTrustedStore->addToBookmarkWithURL(QUrl::fromLocalFile(folder));
    const QStringList candidates = std::move(expansion.candidates);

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
        slotOf.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            if ((i & 1023) == 0 && !goOn()) {
                finish();
                return;
            }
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
        QString error;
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
            QString error;
            OrvaAudioFilePtr file = OrvaAudioFileMgr::createAudioFileWithPath(toOpen[k], true, &error);
            {
                std::lock_guard lock(mutex);
                results[size_t(k)].file = std::move(file);
                results[size_t(k)].error = std::move(error);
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
    bool firstFile = true;  // goes out at once
    auto flush = [&] {
        if (!progressPending)
            return;
        MainThread::post([ctl, id, files = std::move(batch), fraction, text] {
            if (ctl)
                ctl->insertImported(id, files, fraction, text);
        });
        batch = {};
        progressPending = false;
        firstFile = false;
        lastPostNs.store(nowNs());
    };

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
        QString error;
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
            if (!cancelled) {
                file = std::move(results[size_t(k)].file);
                error = std::move(results[size_t(k)].error);
            }
        }
        if (cancelled)
            break;
        if (!file) {
            refused[size_t(k)] = 1;
            ++k;
            KQLog(u"load %1 failed!"_s.arg(candidates[i]));
            refuse(candidates[i], error);
            continue;
        }
        ++k;
        fraction = double(i + 1) / double(n);
        text = u"Loading \"%1\""_s.arg(file->filePath());
        batch.append(std::move(file));
        progressPending = true;
        if (firstFile || nowNs() - lastPostNs.load() >= kIntervalNs)
            flush();
    }
    stop.store(true);
    for (std::thread &t : openers)
        t.join();
    flush();
    finish();
}
