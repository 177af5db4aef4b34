#pragma once
// An image view that loads its image from a web address, through
// RequestQueue and its disk cache (covers of the catalogue search, product
// screenshots).
//
//   auto *cover = new UrlImageView(this);
//   cover->setDefaultImage(QImage(u":/images/default_image.png"_s));
//   cover->setImageUrl(item.mediumImageURL);      // default image until it arrives
//   ...
//   if (cover->hasImage()) file->insertImage(cover->imageData());
//
// - Until the image arrives, and when loading or decoding fails, the default
//   image is shown (a plain frame when none was set).
// - Giving it the address it already shows, or is loading, does nothing;
//   another address cancels the pending load. After a failure the same
//   address may be given again to retry. An empty address clears the view.
// - Only http and https addresses are loaded; others fail at once.
// - A copy in the disk cache is shown at once, without a request.
// - Decoding is bounded (decodeImage): an image whose pixels would need more
//   than 64 MB, or more than 16384 pixels a side, is refused before it is
//   decoded, so a small file claiming a huge size (a decompression bomb)
//   cannot exhaust memory.
// Main thread only.
#include <QByteArray>
#include <QImage>
#include <QUrl>
#include <QWidget>

#include "platform/RequestQueue.h"

class UrlImageView : public QWidget {
    Q_OBJECT
public:
    explicit UrlImageView(QWidget *parent = nullptr);
    ~UrlImageView() override;

    void setDefaultImage(const QImage &image);
    QImage defaultImage() const { return mDefault; }

    void setImageUrl(const QUrl &url);
    QUrl imageUrl() const { return mUrl; }  // the address shown or loading; empty otherwise

    // Shows image without an address; a null image clears the view.
    void setImage(const QImage &image);

    bool isLoading() const { return mRequest != 0; }
    bool hasImage() const { return !mImage.isNull(); }
    QImage image() const { return mImage; }         // null while the default image shows
    QByteArray imageData() const { return mData; }  // the bytes it was decoded from (empty after setImage)

    static constexpr int kMaxDecodedMegabytes = 64;
    static constexpr int kMaxSide = 16384;
    // Decodes an image within those limits; a null image (and error) when it
    // is not an image or too big. Any thread.
    static QImage decodeImage(const QByteArray &data, QString *error = nullptr,
                              int maxMegabytes = kMaxDecodedMegabytes);

    QSize sizeHint() const override;

signals:
    void imageLoaded(const QUrl &url);
    void imageFailed(const QUrl &url, const QString &error);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void cancelPending();
    bool showData(const QUrl &url, const QByteArray &data, QString *error);
    void fail(const QUrl &url, const QString &error);

    QImage mDefault;
    QImage mImage;
    QByteArray mData;
    QUrl mUrl;
    RequestQueue::RequestId mRequest = 0;
};
