#include "app/VelmoraAppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QSessionManager>

#include "app/MainWndController.h"
#include "platform/Alert.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "platform/PreferencesWindow.h"
#include "prefs/PrefsPanes.h"
#include "support/KQConfigManager.h"

namespace {
// A list of paths in the log: one quoted path per line, in brackets.
QString describePaths(const QStringList &paths)
{
    QStringList quoted;
    for (const QString &p : paths)
        quoted << u'"' + p + u'"';
    return QStringLiteral("(\n    %1\n)").arg(quoted.join(QStringLiteral(",\n    ")));
}
}  // namespace

VelmoraAppDelegate::VelmoraAppDelegate(MainWndController *hub, QObject *parent)
    : QObject(parent), mHub(hub), mQuit([] { QCoreApplication::quit(); })
{
    if (QAction *quit = mHub->quitAction())
        connect(quit, &QAction::triggered, this, &VelmoraAppDelegate::terminate);
    if (QAction *prefs = mHub->preferencesAction())
        connect(prefs, &QAction::triggered, this, &VelmoraAppDelegate::preferenceDown);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QCoreApplication::aboutToQuit, this, &VelmoraAppDelegate::applicationWillTerminate);
#ifndef QT_NO_SESSIONMANAGER
        // Logging out asks the same question as a quit.
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
            if (!manager.allowsInteraction())
                return;
            if (applicationShouldTerminate() == TerminateNow)
                mHub->setTerminating(true);
            else
                manager.cancel();
            manager.release();
        });
#endif
    }
}

VelmoraAppDelegate::~VelmoraAppDelegate() { delete mPreferWndCtl.data(); }

QMainWindow *VelmoraAppDelegate::window() const { return mHub->mainWindow(); }

PreferencesWindow *VelmoraAppDelegate::preferWndCtl() const { return mPreferWndCtl; }

void VelmoraAppDelegate::applicationDidFinishLaunching()
{
    // Built, not shown: each pane reads the store when it is first shown.
    if (!mPreferWndCtl)
        mPreferWndCtl = PrefsPanes::createWindow(window());
    // Once per launch; the answer arrives later and blocks nothing.
    if (!mConfigRequested) {
        mConfigRequested = true;
        KQConfigManager::sharedInstance().getOnlineConfig();
    }
}

void VelmoraAppDelegate::applicationOpenFiles(const QStringList &paths)
{
    KQLog(QStringLiteral("open files:%1").arg(describePaths(paths)));
    mHub->loadMediasWithPaths(paths, -1);
}

VelmoraAppDelegate::TerminateReply VelmoraAppDelegate::applicationShouldTerminate()
{
    if (mHub->appShouldTerminate())
        return TerminateNow;
    const int answer = Alert::ask(L10n::text("Warning"), L10n::text("Exit Confirm Tip"),
                                  {L10n::text("Exit"), L10n::text("Cancel")}, window());
    return answer == 0 ? TerminateNow : TerminateCancel;
}

void VelmoraAppDelegate::applicationWillTerminate() { Preferences::shared().flush(); }

void VelmoraAppDelegate::preferenceDown()
{
    // Builds the window if the launch did not, without running the other launch steps again.
    if (!mPreferWndCtl)
        mPreferWndCtl = PrefsPanes::createWindow(window());
    mPreferWndCtl->showWindow();
}

void VelmoraAppDelegate::terminate()
{
    if (applicationShouldTerminate() != TerminateNow)
        return;
    // Quitting closes the window; its guard must not ask a second time.
    mHub->setTerminating(true);
    mQuit();
}
