#include "online/KQBatchDownloadCtl.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "library/KQLibraryViewController.h"
#include "library/KQLoadingWndCtl.h"
#include "library/KQMainWndHub.h"
#include "online/KQLyricsViewController.h"
#include "online/OnlineKeys.h"
#include "online/OnlinePacing.h"
#include "online/OnlineRules.h"
#include "platform/Alert.h"
#include "platform/HttpClient.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/Secrets.h"
#include "platform/Services.h"
#include "support/GlobalFun.h"

namespace {
QString mimeTypeOf(const QByteArray &format)
{
    if (format == "jpeg" || format == "jpg")
        return QStringLiteral("image/jpeg");
    if (format == "png")
        return QStringLiteral("image/png");
    return {};
}

// Qt decodes a cut-short JPEG or PNG without an error (the missing part
// comes out grey): a cover must end as its format ends.
bool endsWhole(const QByteArray &data, const QByteArray &format)
{
    constexpr qsizetype kTail = 64 * 1024;
    const QByteArray tail = data.right(kTail);
    if (format == "jpeg" || format == "jpg")
        return tail.contains("\xFF\xD9");
    if (format == "png")
        return tail.contains("IEND");
    return true;
}
}  // namespace

KQBatchDownloadCtl::KQBatchDownloadCtl(KQMainWndHub *hub, QObject *parent) : QObject(parent), mHub(hub) { }

KQBatchDownloadCtl::~KQBatchDownloadCtl()
{
    mDestroying = true;
    mDownloadCanceled = true;
    // The thread may be waiting for this thread (a question, a cover being
    // applied): keep answering until it is done. Requests end at the client's
    // timeouts, so this ends.
    while (mThread && !mThread->wait(10))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    delete mThread;
}

void KQBatchDownloadCtl::setLyricsPanel(KQLyricsViewController *panel) { mLyricsPanel = panel; }

OrvaAudioFilePtr KQBatchDownloadCtl::downloadingItem() const
{
    QMutexLocker lock(&mItemMutex);
    return mDownloadingItem;
}

void KQBatchDownloadCtl::setDownloadingItem(const OrvaAudioFilePtr &file)
{
    QMutexLocker lock(&mItemMutex);
    mDownloadingItem = file;
}

// --- starting a run -----------------------------------------------------------------

void KQBatchDownloadCtl::startDownloadWithIsAll(bool isAll)
{
    KQLibraryViewController *lib = mHub ? mHub->libViewCtl() : nullptr;
    if (!lib || mRunning)
        return;
    const OrvaAudioFileList *shown = lib->filteredItems();
    if (!shown || shown->isEmpty())
        return;

    mOnlineFether = std::make_unique<OnlineAlbumImgLRCFetcher>();
    mOnlineFether->setDelegate(this);
    // The keychain answers on this thread only: read the key before the run.
    const QString key = Secrets::value(Secret::LastfmApiKey);
    mOnlineFether->setLastfmApiKey(key);

    mHub->serializeEditPanelToItem();
    mStrFailedAlbum.clear();
    mStrFailedLRC.clear();
    mDownloadCanceled = false;

    // Positions are taken now: the download thread never reads the library.
    QList<Job> jobs;
    const int count = int(shown->size());
    if (isAll) {
        for (int i = 0; i < count; ++i)
            jobs.append({shown->at(i), i, count});
    } else {
        const OrvaAudioFilePtr selected = lib->selectedItem();
        if (!selected)
            return;
        jobs.append({selected, int(shown->indexOf(selected)), count});
    }

    // Covers go to Last.fm when it may be asked, else to MusicBrainz and the
    // Cover Art Archive; with neither, the end of the run says so once.
    const bool lastfm = OnlineAlbumImgLRCFetcher::canAskLastfm(key);
    const bool archive = OnlineAlbumImgLRCFetcher::canAskCoverArtArchive();
    bool wantsCovers = false;
    int musicBrainzLeft = 0;
    for (qsizetype i = jobs.size() - 1; i >= 0; --i) {
        Job &job = jobs[i];
        const bool wants = !job.file->artist().isEmpty() && !job.file->album().isEmpty();
        wantsCovers = wantsCovers || wants;
        if (wants && !lastfm && archive)
            ++musicBrainzLeft;
        job.musicBrainzLeft = musicBrainzLeft;
    }
    mCoversNeedKey = wantsCovers && !lastfm && !archive;

    mRunning = true;
    mThread = QThread::create([this, jobs] { downloadAllThread(jobs); });
    mThread->setObjectName(QStringLiteral("downloadAll"));
    mThread->start();
    if (KQLoadingWndCtl *sheet = mHub->loadWndCtl())
        sheet->startLoading(L10n::text("DownloadingPrgTip"), mHub->window());
}

// --- the download thread ----------------------------------------------------------

void KQBatchDownloadCtl::postProgress(const Job &job)
{
    const double fraction = job.count > 0 ? double(std::max(0, job.position)) / job.count : 0;
    QString text = QStringLiteral("Downloading \"%1\"").arg(job.file->fileName());
    if (job.musicBrainzLeft > 0)
        text += QLatin1Char(' ')
                + L10n::text("online_musicbrainz_estimate").arg(GlobalFun::getTimeStringBySecond(job.musicBrainzLeft));
    QPointer<KQBatchDownloadCtl> self(this);
    MainThread::post([self, fraction, text] {
        if (self && self->mHub && self->mHub->loadWndCtl())
            self->mHub->loadWndCtl()->updateProgress(fraction, text);
    });
}

void KQBatchDownloadCtl::downloadAllThread(const QList<Job> &jobs)
{
    for (const Job &job : jobs) {
        if (mDownloadCanceled)
            break;
        setDownloadingItem(job.file);
        postProgress(job);
        mOnlineFether->beginDownloadWithTitle(job.file->title(), job.file->artist(), job.file->album(),
                                              job.file->duration());
    }
    QPointer<KQBatchDownloadCtl> self(this);
    MainThread::post([self] {
        if (self)
            self->endOfRun();
    });
}

void KQBatchDownloadCtl::onlineFetherDidGetImageURLString(const QString &url)
{
    KQLog(QStringLiteral("did get album image:%1").arg(url));
    const OrvaAudioFilePtr file = downloadingItem();
    if (!file)
        return;
    std::optional<OrvaPicture> picture;
    if (!url.isEmpty()) {
        QString error;
        picture = loadCover(url, &error);
        if (!picture)
            KQLog(QStringLiteral("cover not loaded:%1 %2").arg(url, error));
    }
    if (!picture) {
        appendFailure(mStrFailedAlbum, QFileInfo(file->filePath()).fileName());
        return;
    }
    const OrvaPicture cover = *picture;
    MainThread::postAndWait([this, url, cover] { mainSelSetImg(url, cover); });
}

void KQBatchDownloadCtl::onlineFetherDidGetLRC(const QString &lrc)
{
    const OrvaAudioFilePtr file = downloadingItem();
    if (!file)
        return;
    if (lrc.isEmpty()) {
        appendFailure(mStrFailedLRC, QFileInfo(file->filePath()).fileName());
        return;
    }
    MainThread::postAndWait([this, lrc] { mainSelSetLRC(lrc); });
}

void KQBatchDownloadCtl::onlineFetherDidRecieveNetError(const QString &error)
{
    mDownloadCanceled = true;
    KQLog(QStringLiteral("error:%1").arg(error));
    MainThread::postAndWait([this] { netErrorPanelSel(); });
}

// --- main-thread steps --------------------------------------------------------------

void KQBatchDownloadCtl::mainSelSetImg(const QString &url, const OrvaPicture &picture)
{
    const OrvaAudioFilePtr file = downloadingItem();
    if (!file || url.isEmpty() || picture.data.isEmpty())
        return;
    QList<OrvaPicture> images = file->albumImg();
    switch (Preferences::shared().intValue(OnlineKeys::kArtWorkDownloadOptions)) {
    case 0: images = {picture}; break;
    case 1: images.prepend(picture); break;
    case 2: images.append(picture); break;
    default: break;  // an option of no meaning adds nothing
    }
    file->setAlbumImg(images);
    file->setStatus(OrvaAudioFile::StatusModified);
    KQLibraryViewController *lib = mHub ? mHub->libViewCtl() : nullptr;
    if (lib && lib->selectedItem() == file)
        mHub->flushEditPanelWithItem(file);
}

void KQBatchDownloadCtl::mainSelSetLRC(const QString &lrc)
{
    const OrvaAudioFilePtr file = downloadingItem();
    if (!file)
        return;
    file->setLyric(lrc);
    KQLibraryViewController *lib = mHub ? mHub->libViewCtl() : nullptr;
    if (lib && lib->selectedItem() == file && mLyricsPanel)
        mLyricsPanel->setLyricText(lrc);
}

void KQBatchDownloadCtl::netErrorPanelSel()
{
    AlertRequest request;
    request.title = L10n::text("NetErrorTip");
    request.buttons = {L10n::text("OK")};
    request.style = AlertRequest::Critical;
    request.parent = mHub ? mHub->window() : nullptr;
    Alert::run(request);
}

void KQBatchDownloadCtl::endOfRun()
{
    if (mThread) {
        mThread->wait();
        delete mThread;
        mThread = nullptr;
    }
    mRunning = false;
    setDownloadingItem(nullptr);
    if (mDestroying)
        return;
    if (mHub && mHub->loadWndCtl())
        mHub->loadWndCtl()->endLoading();
    QWidget *parent = mHub ? mHub->window() : nullptr;
    const auto show = [parent](const QString &title, const QString &message) {
        AlertRequest request;
        request.title = title;
        request.message = message;
        request.buttons = {L10n::text("OK")};
        request.parent = parent;
        Alert::run(request);
    };
    // Without a key no cover was asked for: said once, not as a failure of every file.
    const QString keyNote = mCoversNeedKey ? L10n::text("online_covers_need_key") : QString();
    if (!mStrFailedAlbum.isEmpty())
        show(L10n::text("FailedAlbumImg").arg(mStrFailedAlbum), keyNote);
    else if (!keyNote.isEmpty())
        show(keyNote, QString());
    if (!mStrFailedLRC.isEmpty())
        show(L10n::text("FailedGetLRC").arg(mStrFailedLRC), QString());
    if (mStrFailedAlbum.isEmpty() && mStrFailedLRC.isEmpty() && !mDownloadCanceled && mStatusLabel)
        mStatusLabel->setText(L10n::text("DownloadAllDone"));
    emit downloadFinished();
}

// --- helpers ----------------------------------------------------------------------

void KQBatchDownloadCtl::appendFailure(QString &list, const QString &fileName)
{
    const qsizetype count = list.split(QLatin1Char('\n')).size();
    KQLog(QStringLiteral("failed LRC number:%1").arg(count));
    if (count < 13) {
        list += QLatin1Char('\n') + fileName;
    } else {
        KQLog(QStringLiteral("line number bigger 3..."));
        list = list.left(std::max<qsizetype>(0, list.size() - 3)) + QStringLiteral("...");
    }
}

std::optional<OrvaPicture> KQBatchDownloadCtl::loadCover(const QString &address, QString *error)
{
    const QUrl url(address);
    if (!HttpClient::isAllowedScheme(url)) {
        if (error)
            *error = QStringLiteral("not an http or https address");
        return std::nullopt;
    }
    // Named as the open services ask; a busy (503) server is waited out once.
    HttpOptions options;
    options.headers.append({QByteArray("User-Agent"), OnlineRules::identifyingUserAgent()});
    const HttpResult reply = OnlinePacing::get(url, options);
    if (!reply.ok()) {
        if (error)
            *error = reply.errorText;
        return std::nullopt;
    }
    QBuffer buffer;
    buffer.setData(reply.body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > kMaxCoverPixels) {
        if (error)
            *error = QStringLiteral("not an image of a usable size");
        return std::nullopt;
    }
    const QByteArray format = reader.format();
    const QString mime = mimeTypeOf(format);
    if (!endsWhole(reply.body, format)) {
        if (error)
            *error = QStringLiteral("the image is cut short");
        return std::nullopt;
    }
    if (!mime.isEmpty() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // The whole stream must decode; an eighth of the size checks that at a
        // fraction of the cost (JPEG decodes scaled natively).
        reader.setScaledSize(QSize(std::max(1, size.width() / 8), std::max(1, size.height() / 8)));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        if (error)
            *error = reader.errorString();
        return std::nullopt;
    }
    OrvaPicture picture;
    picture.pictureType = 3;
    if (!mime.isEmpty()) {
        picture.data = reply.body;
        picture.mimeType = mime;
        return picture;
    }
    // Tags hold JPEG or PNG everywhere; anything else is stored as PNG.
    QBuffer out(&picture.data);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG")) {
        if (error)
            *error = QStringLiteral("could not be stored as PNG");
        return std::nullopt;
    }
    picture.mimeType = QStringLiteral("image/png");
    return picture;
}
