#pragma once
// The product window: the maker's other products as a slide show (one
// screenshot per product, its name under it; a click opens its store page),
// shown as a sheet over the main window at launch (unless the user unticked
// "show at launch"), from the Help menu, and when the maker's service sends a
// changed list.
//
// The list lives in a cache file (ProductListCache), made from the list we
// ship (empty) on first use and replaced, as a whole, only when the service
// sends a list that differs in a product's name, screenshot or store link.
// One instance, owned by MacAppHelper; main thread only.
#include <QDialog>
#include <QJsonArray>
#include <QObject>
#include <QPointer>

#include "platform/HttpClient.h"
#include "platform/SlideShowView.h"
#include "support/ProductListCache.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

class KQProductsWindowCtl : public QObject, public SlideShowViewDelegate {
    Q_OBJECT
public:
    struct Options {
        QString cachePath;        // default: ".zan_products.json" in the documents folder
        QString defaultListPath;  // default: the list we ship
    };

    // Builds the window (not shown), prepares the cache, loads the list and
    // asks the maker's service for its list (nothing without a maker host).
    explicit KQProductsWindowCtl(const Options &options = {}, QObject *parent = nullptr);
    ~KQProductsWindowCtl() override;

    QDialog *window() const { return mWindow; }
    SlideShowView *sliderView() const { return mSliderView; }
    QLabel *lblTitle() const { return mLblTitle; }
    QLabel *lblProductName() const { return mLblProductName; }
    QPushButton *btnMoreApp() const { return mBtnMoreApp; }
    QPushButton *btnViewSite() const { return mBtnViewSite; }
    QPushButton *btnClose() const { return mBtnClose; }
    QCheckBox *btnShowState() const { return mBtnShowState; }
    const ProductListCache &cache() const { return mCache; }

    const QJsonArray &products() const { return mProducts; }
    // Sets the list and rebuilds the slides (the cache is not touched).
    void setProducts(const QJsonArray &products);
    // Reads the list from the cache again and rebuilds the slides.
    void reflushProducts();
    // "ShowProductsStartUpKey", true when not stored.
    bool showAtLaunch() const;

    // Sends the request for the remote list (nothing without a maker host).
    void requestRemoteList();
    void requestDidFinishLoad(const HttpResult &request);
    void requestDidFailLoadWithError(const HttpResult &request, const QString &error);

    // Shows the window over `parent` (window-modal there) with the slides
    // advancing on their own; brings it to the front when already shown.
    void showSheet(QWidget *parent);

    // --- SlideShowViewDelegate ---------------------------------------------
    void slideShowViewDidClickSlide(SlideShowView *view, int index) override;
    void slideShowViewDidShowSlide(SlideShowView *view, int index) override;

public slots:
    void moreAppsDown();
    void viewSiteDown();
    void closeDown();
    void showStateDown();

signals:
    // After the remote list was handled (whatever the outcome).
    void remoteRequestFinished();
    // The window was closed (by its button, Escape or the window's close box).
    void sheetEnded(int returnCode);

private:
    void buildWindow();
    void rebuildSlides();
    void refreshButtons();

    ProductListCache mCache;
    QJsonArray mProducts;
    QPointer<QDialog> mWindow;
    SlideShowView *mSliderView = nullptr;
    QLabel *mLblTitle = nullptr;
    QLabel *mLblProductName = nullptr;
    QPushButton *mBtnMoreApp = nullptr;
    QPushButton *mBtnViewSite = nullptr;
    QPushButton *mBtnClose = nullptr;
    QCheckBox *mBtnShowState = nullptr;
};
