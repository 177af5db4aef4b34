#include "platform/UrlImageView.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include "platform/HttpTransfer_p.h"

UrlImageView::UrlImageView(QWidget *parent) : QWidget(parent) { }

UrlImageView::~UrlImageView() { cancelPending(); }

void UrlImageView::setDefaultImage(const QImage &image)
{
    mDefault = image;
    update();
}

void UrlImageView::cancelPending()
{
    if (mRequest) {
        RequestQueue::shared().cancel(mRequest);
        mRequest = 0;
    }
}

void UrlImageView::setImage(const QImage &image)
{
    cancelPending();
    mUrl.clear();
    mImage = image;
    mData.clear();
    update();
}

void UrlImageView::setImageUrl(const QUrl &url)
{
    if (!url.isEmpty() && url == mUrl)
        return;  // already shown or on its way
    cancelPending();
    mImage = QImage();
    mData.clear();
    mUrl = url;
    update();
    if (url.isEmpty())
        return;
    if (!HttpClient::isAllowedScheme(url)) {
        // Reported later, as a failed load would be.
        const QString error =
            HttpInternal::text("net_error_refused_scheme", "Only http and https addresses are loaded (not %1).")
                .arg(url.scheme());
        QMetaObject::invokeMethod(
            this,
            [this, url, error] {
                if (mUrl == url && !mRequest && mImage.isNull())
                    fail(url, error);
            },
            Qt::QueuedConnection);
        return;
    }
    RequestQueue &queue = RequestQueue::shared();
    if (const std::optional<QByteArray> cached = queue.cachedBody(url)) {
        QString error;
        if (showData(url, *cached, &error))
            return;
    }
    mRequest = queue.get(url, this, [this, url](const HttpResult &r) {
        mRequest = 0;
        if (url != mUrl)
            return;
        QString error = r.errorText;
        if (r.ok() && showData(url, r.body, &error))
            return;
        fail(url, error);
    });
}

bool UrlImageView::showData(const QUrl &url, const QByteArray &data, QString *error)
{
    const QImage image = decodeImage(data, error);
    if (image.isNull())
        return false;
    mImage = image;
    mData = data;
    update();
    emit imageLoaded(url);
    return true;
}

void UrlImageView::fail(const QUrl &url, const QString &error)
{
    mUrl.clear();  // not shown: giving it again retries
    mImage = QImage();
    mData.clear();
    update();
    emit imageFailed(url, error);
}

QImage UrlImageView::decodeImage(const QByteArray &data, QString *error, int maxMegabytes)
{
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return QImage();
    };
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid())
        return refuse(HttpInternal::text("image_error_not_image", "The data is not an image that can be read."));
    const qint64 pixels = qint64(size.width()) * size.height();
    if (size.width() > kMaxSide || size.height() > kMaxSide || pixels * 4 > qint64(maxMegabytes) * 1024 * 1024)
        return refuse(HttpInternal::text("image_error_too_big", "The image is too big to open (%1 × %2 pixels).")
                          .arg(size.width())
                          .arg(size.height()));
    QImage image = reader.read();
    if (image.isNull())
        return refuse(HttpInternal::text("image_error_not_image", "The data is not an image that can be read."));
    return image;
}

QSize UrlImageView::sizeHint() const { return {240, 240}; }

void UrlImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage &shown = mImage.isNull() ? mDefault : mImage;
    if (shown.isNull()) {
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    const QSize fitted = shown.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.drawImage(target, shown);
}
