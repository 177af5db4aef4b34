#pragma once
// The batch download of covers and lyrics, for the selected file or for every
// listed file. The main window owns one and starts its runs; a run walks its
// files on a thread of its own, asks the fetcher once per file, and applies
// what was found on the main thread: a cover joins the file's images as
// "ArtWorkDownloadOptionsKey" says (0 replaces them, 1 goes first, 2 last),
// a lyric replaces the file's lyric. Files for which nothing was found are
// listed in alerts at the end (twelve names at most per list).
//
// Covers are loaded and checked on the download thread; the main thread only
// puts the bytes into the file, so the window and the sheet's Cancel stay
// responsive while a slow server sends a cover.
#include <QLabel>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>
#include <optional>

#include "engine/OrvaAudioFile.h"
#include "online/OnlineAlbumImgLRCFetcher.h"

class KQMainWndHub;
class KQLyricsViewController;

class KQBatchDownloadCtl : public QObject, public OnlineAlbumImgLRCFetcherDelegate {
    Q_OBJECT
public:
    explicit KQBatchDownloadCtl(KQMainWndHub *hub, QObject *parent = nullptr);
    // Cancels a run still going and waits for its thread.
    ~KQBatchDownloadCtl() override;

    // Where a downloaded lyric of the shown file goes, and the status line
    // for "DownloadAllDone".
    void setLyricsPanel(KQLyricsViewController *panel);
    void setStatusLabel(QLabel *label) { mStatusLabel = label; }

    // One file of a run: where it stood in the shown list when the run began.
    struct Job {
        OrvaAudioFilePtr file;
        int position = 0;
        int count = 1;
        // Files from this one on whose cover goes to MusicBrainz first (one
        // request a second): the lower bound of the time left.
        int musicBrainzLeft = 0;
    };

    // Main thread. Starts a run for every shown file or the selected one
    // (nothing when the library shows no file, or a run is going).
    void startDownloadWithIsAll(bool isAll);
    bool isRunning() const { return mRunning; }
    // The body of the download thread.
    void downloadAllThread(const QList<Job> &jobs);

    // --- fetcher reports, on the download thread ---------------------------
    void onlineFetherDidGetImageURLString(const QString &url) override;
    void onlineFetherDidGetLRC(const QString &lrc) override;
    void onlineFetherDidRecieveNetError(const QString &error) override;

    // --- main-thread steps ----------------------------------------------------
    // Puts a loaded cover into the file being processed.
    void mainSelSetImg(const QString &url, const OrvaPicture &picture);
    void mainSelSetLRC(const QString &lrc);
    void netErrorPanelSel();

    // --- the run's state ------------------------------------------------------
    OnlineAlbumImgLRCFetcher *onlineFether() const { return mOnlineFether.get(); }
    OrvaAudioFilePtr downloadingItem() const;
    void setDownloadingItem(const OrvaAudioFilePtr &file);
    QString strFailedAlbum() const { return mStrFailedAlbum; }
    void setStrFailedAlbum(const QString &text) { mStrFailedAlbum = text; }
    QString strFailedLRC() const { return mStrFailedLRC; }
    void setStrFailedLRC(const QString &text) { mStrFailedLRC = text; }
    bool bDownloadCanceled() const { return mDownloadCanceled; }
    void setBDownloadCanceled(bool canceled) { mDownloadCanceled = canceled; }

    // Loads a cover on the calling thread: http and https only, the client's
    // limits, and only bytes that decode as an image of a sane size. JPEG and
    // PNG keep their bytes; other formats are stored as PNG.
    static std::optional<OrvaPicture> loadCover(const QString &address, QString *error);
    // Decoded covers above this many pixels are refused (64 MB at 4 bytes each).
    static constexpr qint64 kMaxCoverPixels = 16 * 1024 * 1024;

    // The failure rule: "\n" and the file's name while fewer than twelve are
    // named, then "..." at the end of the twelfth.
    static void appendFailure(QString &list, const QString &fileName);

signals:
    // After the end of a run, its alerts and status line (tests and benchmarks wait for it).
    void downloadFinished();

private:
    void endOfRun();
    void postProgress(const Job &job);

    KQMainWndHub *mHub;
    QPointer<KQLyricsViewController> mLyricsPanel;
    QPointer<QLabel> mStatusLabel;
    std::unique_ptr<OnlineAlbumImgLRCFetcher> mOnlineFether;
    QThread *mThread = nullptr;
    bool mRunning = false;
    bool mDestroying = false;
    bool mCoversNeedKey = false;  // covers were wanted, but no cover service may be asked

    mutable QMutex mItemMutex;
    OrvaAudioFilePtr mDownloadingItem;
    QString mStrFailedAlbum;  // written by the download thread while it runs
    QString mStrFailedLRC;
    std::atomic<bool> mDownloadCanceled{false};
};
