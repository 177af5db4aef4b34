#include "support/MacAppHelper.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "platform/Desktop.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/Services.h"
#include "support/AppRecommandWndCtl.h"
#include "support/GlobalFun.h"
#include "support/MakerRules.h"
#include "support/MakerService.h"

namespace {
MacAppHelper *gShared = nullptr;

const QString kProductName = QStringLiteral("Velmora");

QUrl feedbackLink()
{
    return MakerRules::feedbackMailto(Services::value(QLatin1String(Services::kMakerSupportAddress)), kProductName);
}

QUrl settingLink(const char *key) { return MakerRules::openableLink(Services::value(QLatin1String(key))); }
}  // namespace

MacAppHelper::MacAppHelper(QObject *parent) : MacAppHelper(Seams(), parent) { }

MacAppHelper::MacAppHelper(Seams seams, QObject *parent) : QObject(parent), mSeams(std::move(seams)) { gShared = this; }

MacAppHelper::~MacAppHelper()
{
    if (gShared == this)
        gShared = nullptr;
    delete mHelpMenu.data();
}

MacAppHelper *MacAppHelper::sharedInstance() { return gShared; }

void MacAppHelper::awakeFromNib(QMainWindow *mainWindow)
{
    if (!gShared)
        gShared = this;
    mBundleID = GlobalFun::bundleID();
    if (!MakerService::isConfigured())
        KQLog(QStringLiteral("maker service: no host is set (Services/MakerHost); nothing is sent to it"));
    if (ensureRecWndCtl()->showAtLaunch())
        QTimer::singleShot(mSeams.launchDelayMs, this, &MacAppHelper::moreProductsDown);
    mMainWnd = mainWindow;
    buildHelpMenu(mainWindow);
    reportStartup();
}

KQProductsWindowCtl *MacAppHelper::ensureRecWndCtl()
{
    if (!mRecWndCtl) {
        mRecWndCtl = new KQProductsWindowCtl(mSeams.products, this);
        connect(mRecWndCtl, &KQProductsWindowCtl::sheetEnded, this,
                [this](int code) { sheetDidEnd(mRecWndCtl->window(), code); });
    }
    return mRecWndCtl;
}

void MacAppHelper::reportStartup()
{
    // The answer does not matter, nor does a failure.
    MakerService::get(MakerService::reportUrl(), this, [](const HttpResult &) {});
}

void MacAppHelper::buildHelpMenu(QMainWindow *mainWindow)
{
    if (!mainWindow || mHelpMenu)
        return;
    QMenu *menu = mainWindow->menuBar()->addMenu(L10n::text("menu_help"));
    menu->setObjectName(QStringLiteral("helpMenu"));
    mHelpMenu = menu;
    auto add = [&](const char *name, const char *titleKey, void (MacAppHelper::*slot)()) {
        QAction *a = menu->addAction(L10n::text(titleKey));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        mCommands.append(a);
    };
    add("feedbackDown", "help_feedback", &MacAppHelper::feedbackDown);
    add("websiteDown", "help_website", &MacAppHelper::websiteDown);
    add("rateDown", "help_rate", &MacAppHelper::rateDown);
    menu->addSeparator();
    add("moreProductsDown", "help_more_products", &MacAppHelper::moreProductsDown);
    add("recommendedAppsDown", "help_recommended_apps", &MacAppHelper::recommendedAppsDown);
    connect(menu, &QMenu::aboutToShow, this, &MacAppHelper::refreshMenuStates);
    refreshMenuStates();
}

QAction *MacAppHelper::menuCommand(const QString &name) const
{
    for (QAction *a : mCommands)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void MacAppHelper::refreshMenuStates()
{
    auto enable = [this](const char *name, bool on) {
        if (QAction *a = menuCommand(QLatin1String(name)))
            a->setEnabled(on);
    };
    enable("feedbackDown", !feedbackLink().isEmpty());
    enable("websiteDown", !settingLink(Services::kMakerWebsite).isEmpty());
    enable("rateDown", !settingLink(Services::kMakerStoreLink).isEmpty());
    enable("moreProductsDown", mRecWndCtl && !mRecWndCtl->products().isEmpty());
    enable("recommendedAppsDown", MakerService::isConfigured());
}

void MacAppHelper::feedbackDown()
{
    const QUrl url = feedbackLink();
    if (!url.isEmpty())
        Desktop::openUrl(url);
}

void MacAppHelper::websiteDown()
{
    const QUrl url = settingLink(Services::kMakerWebsite);
    if (!url.isEmpty())
        Desktop::openUrl(url);
}

void MacAppHelper::rateDown()
{
    const QUrl url = settingLink(Services::kMakerStoreLink);
    if (!url.isEmpty())
        Desktop::openUrl(url);
}

void MacAppHelper::moreProductsDown()
{
    // An empty list has nothing to show: no window, at launch or later.
    if (ensureRecWndCtl()->products().isEmpty())
        return;
    mRecWndCtl->showSheet(mMainWnd);
}

void MacAppHelper::recommendedAppsDown()
{
    if (!mAppRecommandWndCtl)
        mAppRecommandWndCtl = new AppRecommandWndCtl(mMainWnd, this);
    mAppRecommandWndCtl->showWindow();
}

void MacAppHelper::sheetDidEnd(QDialog *sheet, int returnCode)
{
    Q_UNUSED(sheet);
    Q_UNUSED(returnCode);
}
