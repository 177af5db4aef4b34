#include "online/KQArtworkViewController.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>

#include "library/KQMainWndHub.h"
#include "online/ArtworkImages.h"
#include "platform/FilePanel.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/MainThread.h"

namespace {
// Identifiers of grid items are unique within the process.
std::atomic<int> gImageCounter{1};

int nextCount() { return gImageCounter.fetch_add(1); }

const QString kAlbumImg = QStringLiteral("AlbumImg");
}  // namespace

KQArtworkViewController::KQArtworkViewController(QWidget *parent) : KQBaseTabItemViewCtl(parent)
{
    setObjectName(QStringLiteral("KQArtworkViewController"));
    // Two threads: thumbnails are quick, and the machine has other work.
    mThumbnailPool.setMaxThreadCount(2);
    buildUi();
    refreshStatus();
}

KQArtworkViewController::~KQArtworkViewController()
{
    // No worker may outlive the panel; results still queued find it gone.
    mThumbnailPool.clear();
    mThumbnailPool.waitForDone();
}

void KQArtworkViewController::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    mImgBrowser = new ImageBrowserView(this);
    mImgBrowser->setObjectName(QStringLiteral("imgBrowser"));
    mImgBrowser->setDataSource(this);
    mImgBrowser->setDelegate(this);
    mImgBrowser->setDropTarget(this);
    mImgBrowser->setAllowsReordering(true);
    mImgBrowser->setAnimates(true);
    mImgBrowser->setAllowsEmptySelection(false);
    layout->addWidget(mImgBrowser, 1);

    lblTips = new QLabel(this);
    lblTips->setObjectName(QStringLiteral("lblTips"));
    lblTips->setWordWrap(true);
    lblTips->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblTips);

    chkApplyAll = new QCheckBox(L10n::text("Apply to all"), this);
    chkApplyAll->setObjectName(QStringLiteral("chkApplyAll"));
    chkApplyAll->setToolTip(L10n::text("artwork_apply_all_tip"));
    connect(chkApplyAll, &QCheckBox::clicked, this, &KQBaseTabItemViewCtl::saveAllChkDown);

    zoomSlider = new QSlider(Qt::Horizontal, this);
    zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    zoomSlider->setRange(0, 100);
    zoomSlider->setValue(40);
    zoomSlider->setFixedWidth(120);
    zoomSlider->setToolTip(L10n::text("artwork_zoom_tip"));
    connect(zoomSlider, &QSlider::valueChanged, this, &KQArtworkViewController::zoomDown);

    btnAdd = new QPushButton(L10n::text("artwork_add"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setToolTip(L10n::text("artwork_add_tip"));
    connect(btnAdd, &QPushButton::clicked, this, &KQArtworkViewController::addAlbumImgDown);
    btnRemove = new QPushButton(L10n::text("artwork_remove"), this);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    btnRemove->setToolTip(L10n::text("artwork_remove_tip"));
    connect(btnRemove, &QPushButton::clicked, this, &KQArtworkViewController::removeAlbumImgDown);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(chkApplyAll);
    row->addStretch(1);
    auto *small = new QLabel(this);
    small->setPixmap(style()->standardIcon(QStyle::SP_FileDialogListView).pixmap(12, 12));
    auto *large = new QLabel(this);
    large->setPixmap(style()->standardIcon(QStyle::SP_FileDialogListView).pixmap(18, 18));
    row->addWidget(small);
    row->addWidget(zoomSlider);
    row->addWidget(large);
    row->addSpacing(8);
    row->addWidget(btnRemove);
    row->addWidget(btnAdd);
    layout->addLayout(row);

    zoomDown();
}

int KQArtworkViewController::thumbnailEdge() const
{
    return int(ImageBrowserView::largestCellEdge() * std::max(1.0, devicePixelRatioF()));
}

bool KQArtworkViewController::thumbnailsReady() const { return mPending.isEmpty(); }

// --- showing and writing back ------------------------------------------------------

KQArtworkViewController::PhotoPtr KQArtworkViewController::imgObj(const OrvaPicture &image, const QString &identifier)
{
    return std::make_shared<MyImageObject>(image, QStringLiteral("%1_%2").arg(identifier).arg(nextCount()));
}

void KQArtworkViewController::flushWithAudioItem(const OrvaAudioFilePtr &file)
{
    KQBaseTabItemViewCtl::flushWithAudioItem(file);
    // Thumbnails of the file shown before are not wanted any more.
    mThumbnailPool.clear();
    mPending.clear();
    mPhotos.clear();
    mSkipped.clear();
    if (file) {
        const QString source = file->filePath();
        for (const OrvaPicture &picture : file->albumImg()) {
            PhotoPtr photo = imgObj(picture, source);
            mPhotos.append(photo);
            requestThumbnail(photo);
        }
    }
    mImgBrowser->reloadData();
    chkApplyAll->setChecked(false);
    refreshStatus();
}

void KQArtworkViewController::requestThumbnail(const PhotoPtr &photo)
{
    const QByteArray bytes = photo->image.data;
    const QString identifier = photo->imageIdentifier;
    const int edge = thumbnailEdge();
    mPending.insert(identifier);
    QPointer<KQArtworkViewController> self(this);
    mThumbnailPool.start([self, bytes, identifier, edge] {
        QSize size;
        const QImage thumb = ArtworkImages::thumbnailFromBytes(bytes, edge, &size);
        MainThread::post([self, identifier, thumb, size] {
            if (self)
                self->thumbnailDone(identifier, thumb, size);
        });
    });
}

void KQArtworkViewController::thumbnailDone(const QString &identifier, const QImage &thumbnail, const QSize &size)
{
    if (!mPending.remove(identifier))
        return;  // made for a list no longer shown
    for (int i = 0; i < mPhotos.size(); ++i) {
        if (mPhotos[i]->imageIdentifier != identifier)
            continue;
        mPhotos[i]->thumbnail = thumbnail;
        mPhotos[i]->pixelSize = size;
        mImgBrowser->reloadItemAtIndex(i);
        break;
    }
    emit thumbnailMade();
}

void KQArtworkViewController::serializeToAudioItem()
{
    const OrvaAudioFilePtr file = audioFile();
    if (!file || file->status() != OrvaAudioFile::StatusModified)
        return;
    QList<OrvaPicture> images;
    images.reserve(mPhotos.size());
    for (const PhotoPtr &photo : std::as_const(mPhotos))
        images.append(photo->image);
    file->setAlbumImg(images);  // an empty list removes every image at the next save
}

QList<ApplyAllEntry> KQArtworkViewController::getApplyAllItems()
{
    serializeToAudioItem();
    if (!chkApplyAll->isChecked())
        return {};
    ApplyAllEntry entry;
    entry.insert(QStringLiteral("MapKey"), kAlbumImg);
    // Without images the entry carries no value: every listed file loses its images.
    if (const OrvaAudioFilePtr file = audioFile()) {
        const QList<OrvaPicture> images = file->albumImg();
        if (!images.isEmpty())
            entry.insert(QStringLiteral("String"), QVariant::fromValue(images));
    }
    return {entry};
}

void KQArtworkViewController::somethingAfterSave() { chkApplyAll->setChecked(false); }

void KQArtworkViewController::refreshStatus()
{
    QString text =
        mPhotos.isEmpty() ? L10n::text("no_artwork") : L10n::text("n_artwork").arg(QString::number(mPhotos.size()));
    if (!mSkipped.isEmpty())
        text += QLatin1Char('\n') + L10n::text("artwork_skipped").arg(mSkipped.join(QStringLiteral(", ")));
    lblTips->setText(text);
    btnRemove->setEnabled(!mImgBrowser->selectionIndexes().isEmpty());
    const bool shown = audioFile() != nullptr;
    chkApplyAll->setEnabled(shown);
    btnAdd->setEnabled(shown);
}

void KQArtworkViewController::didChangePhotosCount()
{
    refreshStatus();
    if (const OrvaAudioFilePtr file = audioFile())
        file->setStatus(OrvaAudioFile::StatusModified);
}

// --- commands ------------------------------------------------------------------------

int KQArtworkViewController::insertFiles(const QStringList &paths, bool dropped)
{
    mSkipped.clear();
    int added = 0;
    for (const QString &path : paths) {
        const ArtworkImages::Loaded loaded = ArtworkImages::loadImageFile(
            path, dropped ? ArtworkImages::Fit::IntoDropBounds : ArtworkImages::Fit::FullSize, thumbnailEdge());
        if (loaded.failure != ArtworkImages::Failure::None) {
            const bool tooLarge = loaded.failure == ArtworkImages::Failure::TooLarge;
            const QString name = QFileInfo(path).fileName();
            mSkipped << L10n::text(tooLarge ? "artwork_too_large" : "artwork_not_image").arg(name);
            KQLog(QStringLiteral("artwork: %1 skipped, %2")
                      .arg(path, tooLarge ? QStringLiteral("too large to decode") : QStringLiteral("not an image")));
            continue;
        }
        const QString source = dropped ? QStringLiteral("%1_%2").arg(path).arg(nextCount()) : QStringLiteral("111");
        PhotoPtr photo = imgObj(loaded.picture, source);
        photo->thumbnail = loaded.thumbnail;
        photo->pixelSize = loaded.size;
        mPhotos.insert(0, photo);
        ++added;
    }
    return added;
}

void KQArtworkViewController::addAlbumImgDown()
{
    if (!audioFile())
        return;
    FilePanelRequest request;
    request.chooseFiles = true;
    request.chooseFolders = false;
    request.multiple = true;
    request.title = L10n::text("artwork_add_title");
    request.message = L10n::text("TipAddCoverImg");
    // The five kinds, with the other spellings of their extensions.
    request.fileTypes = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("tiff"),
                         QStringLiteral("tif"), QStringLiteral("ico"), QStringLiteral("icns")};
    request.parent = window();
    const OrvaAudioFilePtr before = audioFile();
    const QStringList paths = FilePanel::run(request);
    if (paths.isEmpty() || audioFile() != before)
        return;  // cancelled, or another file is shown now
    insertFiles(paths, false);
    mImgBrowser->reloadData();
    didChangePhotosCount();
}

void KQArtworkViewController::removeIndexes(const QList<int> &indexes)
{
    QList<int> rows = indexes;
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : std::as_const(rows))
        if (row >= 0 && row < mPhotos.size())
            mPhotos.removeAt(row);
    mImgBrowser->reloadData();
    didChangePhotosCount();
}

void KQArtworkViewController::removeAlbumImgDown()
{
    const QList<int> rows = mImgBrowser->selectionIndexes();
    if (rows.isEmpty())
        return;
    removeIndexes(rows);
}

void KQArtworkViewController::zoomDown() { mImgBrowser->setZoomValue(zoomSlider->value() / 100.0); }

// --- grid ----------------------------------------------------------------------------

int KQArtworkViewController::numberOfItemsInImageBrowser(ImageBrowserView *) { return int(mPhotos.size()); }

const ImageBrowserItem *KQArtworkViewController::imageBrowserItemAtIndex(ImageBrowserView *, int index)
{
    return index >= 0 && index < mPhotos.size() ? mPhotos[index].get() : nullptr;
}

void KQArtworkViewController::imageBrowserRemoveItemsAtIndexes(ImageBrowserView *, const QList<int> &indexes)
{
    if (!indexes.isEmpty())
        removeIndexes(indexes);
}

bool KQArtworkViewController::imageBrowserMoveItemsAtIndexesToIndex(ImageBrowserView *, const QList<int> &indexes,
                                                                    int destination)
{
    QList<int> rows;
    for (int row : indexes)
        if (row >= 0 && row < mPhotos.size())
            rows << row;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.isEmpty())
        return false;
    destination = std::clamp(destination, 0, int(mPhotos.size()));
    QList<PhotoPtr> taken;
    for (int row : std::as_const(rows))
        taken << mPhotos[row];
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        mPhotos.removeAt(*it);
    const int below = int(std::count_if(rows.cbegin(), rows.cend(), [destination](int r) { return r < destination; }));
    int at = destination - below;
    for (const PhotoPtr &photo : std::as_const(taken))
        mPhotos.insert(at++, photo);
    mImgBrowser->reloadData();
    didChangePhotosCount();
    return true;
}

int KQArtworkViewController::imageBrowserWriteItemsAtIndexesToPasteboard(ImageBrowserView *, const QList<int> &indexes,
                                                                         QMimeData *pasteboard)
{
    pasteboard->clear();
    const OrvaAudioFilePtr file = audioFile();
    if (!file)
        return 0;
    QString error;
    const QString folder = ArtworkImages::exportFolder(&error);
    if (folder.isEmpty()) {
        KQLog(QStringLiteral("artwork: cannot drag images out: %1").arg(error));
        return 0;
    }
    QList<int> rows = indexes;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<QUrl> urls;
    for (int n : std::as_const(rows)) {
        if (n < 0 || n >= mPhotos.size())
            continue;
        const QByteArray jpeg = ArtworkImages::jpegBytes(mPhotos[n]->image);
        const QString name = ArtworkImages::exportFileName(file->fileName(), n);
        if (jpeg.isEmpty()) {
            KQLog(QStringLiteral("artwork: image %1 of %2 cannot be encoded").arg(n).arg(file->filePath()));
            continue;
        }
        if (!ArtworkImages::writeFileAtomically(folder, name, jpeg, &error)) {
            KQLog(QStringLiteral("artwork: %1").arg(error));
            continue;
        }
        urls << QUrl::fromLocalFile(folder + QLatin1Char('/') + name);
    }
    pasteboard->setUrls(urls);
    return int(urls.size());
}

void KQArtworkViewController::imageBrowserSelectionDidChange(ImageBrowserView *) { refreshStatus(); }

// --- drops ---------------------------------------------------------------------------

Qt::DropAction KQArtworkViewController::draggingEntered(ImageBrowserView *, const QMimeData *, bool fromGrid)
{
    if (fromGrid)
        return Qt::MoveAction;
    return audioFile() ? Qt::CopyAction : Qt::IgnoreAction;
}

Qt::DropAction KQArtworkViewController::draggingUpdated(ImageBrowserView *view, const QMimeData *data, bool fromGrid)
{
    return draggingEntered(view, data, fromGrid);
}

bool KQArtworkViewController::performDragOperation(ImageBrowserView *, const QMimeData *data, bool fromGrid)
{
    // Reordering inside the grid goes through imageBrowserMoveItemsAtIndexesToIndex.
    if (fromGrid || !audioFile())
        return false;
    if (data && data->hasUrls()) {
        QStringList paths;
        for (const QUrl &url : data->urls())
            paths << (url.isLocalFile() ? url.toLocalFile() : url.toString());
        insertFiles(paths, true);
        mImgBrowser->reloadData();
    }
    didChangePhotosCount();
    return true;
}
