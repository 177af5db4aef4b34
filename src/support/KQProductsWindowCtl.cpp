#include "support/KQProductsWindowCtl.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Desktop.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "platform/Services.h"
#include "platform/UrlImageView.h"
#include "support/MacAppHelper.h"
#include "support/MakerKeys.h"
#include "support/MakerRules.h"
#include "support/MakerService.h"

namespace {
constexpr int kBottomBorder = 65;

QUrl settingLink(const char *key) { return MakerRules::openableLink(Services::value(QLatin1String(key))); }
}  // namespace

KQProductsWindowCtl::KQProductsWindowCtl(const Options &options, QObject *parent)
    : QObject(parent), mCache(options.cachePath, options.defaultListPath)
{
    buildWindow();
    QString error;
    if (!mCache.prepare(&error))
        KQLog(QStringLiteral("products: cannot create %1: %2").arg(mCache.path(), error));
    reflushProducts();
    requestRemoteList();
}

KQProductsWindowCtl::~KQProductsWindowCtl() { delete mWindow.data(); }

void KQProductsWindowCtl::buildWindow()
{
    auto *wnd = new QDialog;
    wnd->setObjectName(QStringLiteral("KQProductsWindowCtl"));
    wnd->setWindowTitle(QStringLiteral("Velmora"));
    mWindow = wnd;

    auto *layout = new QVBoxLayout(wnd);
    layout->setContentsMargins(0, 16, 0, 0);
    layout->setSpacing(10);

    // The key itself (shown when no table has it) carries the product as "%@".
    mLblTitle = new QLabel(L10n::text("Thank you for downloading %@")
                               .replace(QLatin1String("%@"), QLatin1String("%1"))
                               .arg(QStringLiteral("Velmora")));
    mLblTitle->setObjectName(QStringLiteral("lblTitle"));
    mLblTitle->setAlignment(Qt::AlignCenter);
    QFont big = mLblTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.35);
    big.setBold(true);
    mLblTitle->setFont(big);
    layout->addWidget(mLblTitle);

    auto *intro = new QLabel(L10n::text("products_intro"));
    intro->setObjectName(QStringLiteral("lblIntro"));
    intro->setAlignment(Qt::AlignCenter);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    mSliderView = new SlideShowView;
    mSliderView->setObjectName(QStringLiteral("sliderView"));
    mSliderView->setTransition(SlideShowView::Transition::Push);
    mSliderView->setDelegate(this);
    mSliderView->setMinimumSize(560, 350);
    mSliderView->setToolTip(L10n::text("products_slide_tip"));
    auto *slideRow = new QHBoxLayout;
    slideRow->setContentsMargins(20, 0, 20, 0);
    slideRow->addWidget(mSliderView);
    layout->addLayout(slideRow, 1);

    mLblProductName = new QLabel;
    mLblProductName->setObjectName(QStringLiteral("lblProductName"));
    mLblProductName->setAlignment(Qt::AlignCenter);
    QFont name = mLblProductName->font();
    name.setBold(true);
    mLblProductName->setFont(name);
    layout->addWidget(mLblProductName);

    // The bottom border: the show-at-launch box and the buttons.
    auto *bottom = new QFrame;
    bottom->setObjectName(QStringLiteral("bottomBorder"));
    bottom->setFixedHeight(kBottomBorder);
    bottom->setFrameShape(QFrame::NoFrame);
    bottom->setAutoFillBackground(true);
    bottom->setBackgroundRole(QPalette::AlternateBase);
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(20, 0, 20, 0);
    mBtnShowState = new QCheckBox(L10n::text("products_show_at_launch"));
    mBtnShowState->setObjectName(QStringLiteral("btnShowState"));
    mBtnShowState->setChecked(showAtLaunch());
    connect(mBtnShowState, &QCheckBox::clicked, this, &KQProductsWindowCtl::showStateDown);
    row->addWidget(mBtnShowState);
    row->addStretch(1);
    mBtnViewSite = new QPushButton(L10n::text("products_view_site"));
    mBtnViewSite->setObjectName(QStringLiteral("btnViewSite"));
    mBtnViewSite->setAutoDefault(false);
    connect(mBtnViewSite, &QPushButton::clicked, this, &KQProductsWindowCtl::viewSiteDown);
    row->addWidget(mBtnViewSite);
    mBtnClose = new QPushButton(L10n::text("products_close"));
    mBtnClose->setObjectName(QStringLiteral("btnClose"));
    mBtnClose->setAutoDefault(false);
    connect(mBtnClose, &QPushButton::clicked, this, &KQProductsWindowCtl::closeDown);
    row->addWidget(mBtnClose);
    mBtnMoreApp = new QPushButton(L10n::text("products_more_apps"));
    mBtnMoreApp->setObjectName(QStringLiteral("btnMoreApp"));
    mBtnMoreApp->setDefault(true);
    connect(mBtnMoreApp, &QPushButton::clicked, this, &KQProductsWindowCtl::moreAppsDown);
    row->addWidget(mBtnMoreApp);
    layout->addWidget(bottom);

    // Escape and the close box end the sheet as the Close button does.
    connect(wnd, &QDialog::finished, this, [this](int code) {
        mSliderView->setAutoAdvance(false);
        emit sheetEnded(code);
    });
    wnd->resize(600, 560);
    refreshButtons();
}

void KQProductsWindowCtl::refreshButtons()
{
    mBtnViewSite->setEnabled(!settingLink(Services::kMakerWebsite).isEmpty());
    mBtnMoreApp->setEnabled(!settingLink(Services::kMakerDeveloperPage).isEmpty());
}

bool KQProductsWindowCtl::showAtLaunch() const
{
    const Preferences &prefs = Preferences::shared();
    return !prefs.isStored(MakerKeys::kShowProductsStartUp) || prefs.boolValue(MakerKeys::kShowProductsStartUp);
}

void KQProductsWindowCtl::setProducts(const QJsonArray &products)
{
    mProducts = products;
    rebuildSlides();
}

void KQProductsWindowCtl::reflushProducts() { setProducts(mCache.read()); }

void KQProductsWindowCtl::rebuildSlides()
{
    mLblProductName->clear();
    QList<QWidget *> slides;
    for (const QJsonValue &product : std::as_const(mProducts)) {
        auto *slide = new UrlImageView;
        slide->setObjectName(QStringLiteral("productSlide"));
        const MakerRules::Screenshot shot = MakerRules::screenshotSource(MakerRules::member(product, "screenshot"));
        if (!shot.url.isEmpty())
            slide->setImageUrl(shot.url);
        else if (!shot.resource.isEmpty())
            slide->setImage(MakerRules::resourceImage(shot.resource));
        slides.append(slide);
    }
    mSliderView->setSlides(slides);  // reports the first slide, which names it
}

void KQProductsWindowCtl::requestRemoteList()
{
    MakerService::get(MakerService::productsUrl(), this, [this](const HttpResult &r) {
        if (r.ok())
            requestDidFinishLoad(r);
        else
            requestDidFailLoadWithError(r, r.errorText);
    });
}

void KQProductsWindowCtl::requestDidFinishLoad(const HttpResult &request)
{
    switch (MakerRules::remoteAnswer(request.body, mProducts)) {
    case MakerRules::RemoteAnswer::Ignore:
        KQLog(QStringLiteral("products: the reply is not a product list; the cached one stays"));
        break;
    case MakerRules::RemoteAnswer::Unchanged: break;
    case MakerRules::RemoteAnswer::Changed: {
        QString error;
        if (!mCache.replace(request.body, &error)) {
            KQLog(QStringLiteral("products: cannot write %1: %2").arg(mCache.path(), error));
            break;
        }
        reflushProducts();
        if (MacAppHelper *helper = MacAppHelper::sharedInstance(); helper && helper->recWndCtl() == this)
            helper->moreProductsDown();
        mBtnShowState->setChecked(true);
        showStateDown();
        break;
    }
    }
    emit remoteRequestFinished();
}

void KQProductsWindowCtl::requestDidFailLoadWithError(const HttpResult &, const QString &error)
{
    KQLog(QStringLiteral("error : %1").arg(error));
    emit remoteRequestFinished();
}

void KQProductsWindowCtl::showSheet(QWidget *parent)
{
    if (mWindow->parentWidget() != parent) {
        const bool wasVisible = mWindow->isVisible();
        mWindow->setParent(parent, mWindow->windowFlags() | Qt::Dialog);
        if (wasVisible)
            mWindow->hide();
    }
    refreshButtons();
    mBtnShowState->setChecked(showAtLaunch());
    mSliderView->setAutoAdvance(true);
    if (!mWindow->isVisible()) {
        // A sheet blocks only the window it belongs to; without one it blocks nothing.
        mWindow->setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);
        mWindow->show();
    }
    mWindow->raise();
    mWindow->activateWindow();
}

void KQProductsWindowCtl::slideShowViewDidClickSlide(SlideShowView *, int index)
{
    if (index < 0 || index >= mProducts.size())
        return;
    const QString link = MakerRules::member(mProducts.at(index), "appstorelink");
    const QUrl url = MakerRules::openableLink(link);
    if (url.isEmpty()) {
        if (!link.isEmpty())
            KQLog(QStringLiteral("products: not opening \"%1\": only http and https addresses are opened").arg(link));
        return;
    }
    Desktop::openUrl(url);
}

void KQProductsWindowCtl::slideShowViewDidShowSlide(SlideShowView *, int index)
{
    if (index < 0 || index >= mProducts.size())
        return;
    mLblProductName->setText(MakerRules::member(mProducts.at(index), "name"));
}

void KQProductsWindowCtl::moreAppsDown()
{
    const QUrl url = settingLink(Services::kMakerDeveloperPage);
    if (!url.isEmpty())
        Desktop::openUrl(url);
}

void KQProductsWindowCtl::viewSiteDown()
{
    const QUrl url = settingLink(Services::kMakerWebsite);
    if (!url.isEmpty())
        Desktop::openUrl(url);
}

void KQProductsWindowCtl::closeDown()
{
    mSliderView->setAutoAdvance(false);
    if (mWindow->isVisible())
        mWindow->done(QDialog::Accepted);  // ends the sheet; finished() follows
    mWindow->hide();
}

void KQProductsWindowCtl::showStateDown()
{
    Preferences::shared().setValue(MakerKeys::kShowProductsStartUp, mBtnShowState->isChecked());
    Preferences::shared().flush();
}
