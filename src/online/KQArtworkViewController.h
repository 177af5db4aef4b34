#pragma once
// The artwork panel: the embedded images of the selected file as a grid of
// thumbnails. Images are added from an open dialog or by dropping image
// files, removed, reordered by dragging, and dragged out as JPEG files; the
// apply-to-all box gives every listed file the same images at the next
// save-all. The panel edits its own list (aryPhotos) and writes it into the
// file only when the hub asks (serializeToAudioItem).
//
// Thumbnails of the file's own images are decoded at thumbnail size on a
// worker pool, so showing a file with several large covers never holds up
// the main thread; the grid draws a placeholder until each one is ready.
#include <QList>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <memory>

#include "editing/KQBaseTabItemViewCtl.h"
#include "online/MyImageObject.h"
#include "platform/ImageBrowserView.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

class KQArtworkViewController : public KQBaseTabItemViewCtl,
                                public ImageBrowserDataSource,
                                public ImageBrowserDelegate,
                                public ImageBrowserDropTarget {
    Q_OBJECT
public:
    using PhotoPtr = std::shared_ptr<MyImageObject>;

    explicit KQArtworkViewController(QWidget *parent = nullptr);
    ~KQArtworkViewController() override;

    void flushWithAudioItem(const OrvaAudioFilePtr &file) override;
    void serializeToAudioItem() override;
    QList<ApplyAllEntry> getApplyAllItems() override;
    void somethingAfterSave() override;

    // Internal steps, public so the hub and tests can point at them.
    void refreshStatus();
    void didChangePhotosCount();
    // A grid item for `image` with the identifier "<identifier>_<counter>",
    // the counter process-wide from 1.
    PhotoPtr imgObj(const OrvaPicture &image, const QString &identifier);

    const QList<PhotoPtr> &aryPhotos() const { return mPhotos; }
    ImageBrowserView *imgBrowser() const { return mImgBrowser; }
    // Pixel edge of the thumbnails (the largest cell of the grid).
    int thumbnailEdge() const;
    // True once every thumbnail of the shown list is made (tests, benchmarks).
    bool thumbnailsReady() const;

    QSlider *zoomSlider = nullptr;
    QLabel *lblTips = nullptr;
    QCheckBox *chkApplyAll = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnRemove = nullptr;

    // --- grid data source and delegate ------------------------------------
    int numberOfItemsInImageBrowser(ImageBrowserView *view) override;
    const ImageBrowserItem *imageBrowserItemAtIndex(ImageBrowserView *view, int index) override;
    void imageBrowserRemoveItemsAtIndexes(ImageBrowserView *view, const QList<int> &indexes) override;
    bool imageBrowserMoveItemsAtIndexesToIndex(ImageBrowserView *view, const QList<int> &indexes,
                                               int destination) override;
    int imageBrowserWriteItemsAtIndexesToPasteboard(ImageBrowserView *view, const QList<int> &indexes,
                                                    QMimeData *pasteboard) override;
    void imageBrowserSelectionDidChange(ImageBrowserView *view) override;

    // --- drop target --------------------------------------------------------
    Qt::DropAction draggingEntered(ImageBrowserView *view, const QMimeData *data, bool fromGrid) override;
    Qt::DropAction draggingUpdated(ImageBrowserView *view, const QMimeData *data, bool fromGrid) override;
    bool performDragOperation(ImageBrowserView *view, const QMimeData *data, bool fromGrid) override;

signals:
    // A thumbnail of the shown list was made (from the worker pool).
    void thumbnailMade();

public slots:
    void addAlbumImgDown();
    void removeAlbumImgDown();
    void zoomDown();

private:
    void buildUi();
    void requestThumbnail(const PhotoPtr &photo);
    void thumbnailDone(const QString &identifier, const QImage &thumbnail, const QSize &size);
    void removeIndexes(const QList<int> &indexes);
    // Loads the files and puts each one that is an image at the front of the
    // list, in turn; the others are noted for the status line.
    int insertFiles(const QStringList &paths, bool dropped);

    QList<PhotoPtr> mPhotos;  // aryPhotos
    ImageBrowserView *mImgBrowser = nullptr;
    QThreadPool mThumbnailPool;
    QSet<QString> mPending;  // identifiers whose thumbnail is being made
    QStringList mSkipped;    // files of the last add or drop that were not taken
};
