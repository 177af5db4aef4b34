#pragma once
// One product of the catalogue search, as read from an ItemSearch reply.
// Every field is a text, null until set. Of the image addresses only
// mediumImageURL is used (it is the cover shown and applied); the others and
// the ASIN are kept as the reply gave them.
#include <QString>

class AmazonItem {
public:
    virtual ~AmazonItem() = default;

    QString asin() const { return mAsin; }
    void setAsin(const QString &v) { mAsin = v; }
    QString detailPageURL() const { return mDetailPageURL; }
    void setDetailPageURL(const QString &v) { mDetailPageURL = v; }
    QString smallImageURL() const { return mSmallImageURL; }
    void setSmallImageURL(const QString &v) { mSmallImageURL = v; }
    QString mediumImageURL() const { return mMediumImageURL; }
    void setMediumImageURL(const QString &v) { mMediumImageURL = v; }
    QString largeImageURL() const { return mLargeImageURL; }
    void setLargeImageURL(const QString &v) { mLargeImageURL = v; }

private:
    QString mAsin;
    QString mDetailPageURL;
    QString mSmallImageURL;
    QString mMediumImageURL;
    QString mLargeImageURL;
};

// A product of the music catalogue: the item attributes the window shows
// and applies, plus `comments`, which the detail table fills in (and the
// user may edit) before it is applied.
class AmazonMusicItem : public AmazonItem {
public:
    QString artist() const { return mArtist; }
    void setArtist(const QString &v) { mArtist = v; }
    QString binding() const { return mBinding; }
    void setBinding(const QString &v) { mBinding = v; }
    QString EAN() const { return mEAN; }
    void setEAN(const QString &v) { mEAN = v; }
    QString format() const { return mFormat; }
    void setFormat(const QString &v) { mFormat = v; }
    QString label() const { return mLabel; }
    void setLabel(const QString &v) { mLabel = v; }
    QString manufacturer() const { return mManufacturer; }
    void setManufacturer(const QString &v) { mManufacturer = v; }
    QString numberOfDiscs() const { return mNumberOfDiscs; }
    void setNumberOfDiscs(const QString &v) { mNumberOfDiscs = v; }
    QString productGroup() const { return mProductGroup; }
    void setProductGroup(const QString &v) { mProductGroup = v; }
    QString productTypeName() const { return mProductTypeName; }
    void setProductTypeName(const QString &v) { mProductTypeName = v; }
    QString publisher() const { return mPublisher; }
    void setPublisher(const QString &v) { mPublisher = v; }
    QString releaseDate() const { return mReleaseDate; }
    void setReleaseDate(const QString &v) { mReleaseDate = v; }
    QString SKU() const { return mSKU; }
    void setSKU(const QString &v) { mSKU = v; }
    QString studio() const { return mStudio; }
    void setStudio(const QString &v) { mStudio = v; }
    QString title() const { return mTitle; }
    void setTitle(const QString &v) { mTitle = v; }
    QString comments() const { return mComments; }
    void setComments(const QString &v) { mComments = v; }

private:
    QString mArtist;
    QString mBinding;
    QString mEAN;
    QString mFormat;
    QString mLabel;
    QString mManufacturer;
    QString mNumberOfDiscs;
    QString mProductGroup;
    QString mProductTypeName;
    QString mPublisher;
    QString mReleaseDate;
    QString mSKU;
    QString mStudio;
    QString mTitle;
    QString mComments;
};
