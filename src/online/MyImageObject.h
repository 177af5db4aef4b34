#pragma once
// One thumbnail of the artwork grid: the picture the audio file gets, and
// the small image drawn for it.
#include <QImage>
#include <QSize>
#include <QString>

#include "engine/OrvaAudioFile.h"
#include "platform/ImageBrowserView.h"

class MyImageObject : public ImageBrowserItem {
public:
    MyImageObject(OrvaPicture picture, QString identifier)
        : image(std::move(picture)), imageIdentifier(std::move(identifier))
    {
    }

    OrvaPicture image;        // bytes and MIME type as they go into the file
    QString imageIdentifier;  // unique within the process
    QImage thumbnail;         // made at thumbnail size; null until it is ready
    QSize pixelSize;          // of the picture itself, once known

    QString imageUID() const override { return imageIdentifier; }
    QString imageRepresentationType() const override { return ImageBrowserView::kQImageType; }
    QImage imageRepresentation() const override { return thumbnail; }
    QString imageTitle() const override { return {}; }  // thumbnails carry no caption
};
