#pragma once
// The commands that lead outside the application (write to support, the
// maker's website, rating Velmora in a software store, the maker's other
// products) and the startup report. One object, made when the main window is
// built and kept for the life of the process; its Help menu joins the main
// window's menu bar.
//
// With no maker host set (the default) nothing is sent to a maker service,
// and one log line says so when the object wakes. The support, website and
// store commands are enabled only when their setting (Services/...) holds an
// address.
#include <QMenu>
#include <QObject>
#include <QPointer>

#include "support/KQProductsWindowCtl.h"

class QAction;
class QDialog;
class QMainWindow;
class QWidget;
class AppRecommandWndCtl;

class MacAppHelper : public QObject {
    Q_OBJECT
public:
    struct Seams {
        KQProductsWindowCtl::Options products;  // where the product list is kept
        int launchDelayMs = 2200;               // from waking to the product window
    };

    // The newest object becomes the shared one.
    explicit MacAppHelper(QObject *parent = nullptr);
    explicit MacAppHelper(Seams seams, QObject *parent = nullptr);
    ~MacAppHelper() override;

    static MacAppHelper *sharedInstance();

    // Waking: becomes the shared object if there is none, keeps the bundle
    // identifier, makes the product window (showing it a little later when
    // it is to be shown at launch and has products), remembers the main
    // window, adds the Help menu to it, and sends the startup report.
    void awakeFromNib(QMainWindow *mainWindow);

    void reportStartup();

    QWidget *mainWnd() const { return mMainWnd; }
    void setMainWnd(QWidget *wnd) { mMainWnd = wnd; }
    QString bundleID() const { return mBundleID; }
    void setBundleID(const QString &id) { mBundleID = id; }
    KQProductsWindowCtl *recWndCtl() const { return mRecWndCtl; }
    // Made on first use of its command.
    AppRecommandWndCtl *appRecommandWndCtl() const { return mAppRecommandWndCtl; }

    QMenu *helpMenu() const { return mHelpMenu; }
    // Help menu commands by name ("feedbackDown", "rateDown" ...).
    QAction *menuCommand(const QString &name) const;
    // Enables the commands by their settings (also done before the menu opens).
    void refreshMenuStates();

public slots:
    void feedbackDown();
    void websiteDown();
    void rateDown();
    // Shows the product window over the main window; nothing when the list is empty.
    void moreProductsDown();
    // The table of the maker's products, loaded from the service when shown.
    void recommendedAppsDown();
    // The end of the product sheet: nothing more to do.
    void sheetDidEnd(QDialog *sheet, int returnCode);

private:
    void buildHelpMenu(QMainWindow *mainWindow);
    KQProductsWindowCtl *ensureRecWndCtl();

    Seams mSeams;
    QString mBundleID;
    QPointer<QWidget> mMainWnd;
    KQProductsWindowCtl *mRecWndCtl = nullptr;
    AppRecommandWndCtl *mAppRecommandWndCtl = nullptr;
    QPointer<QMenu> mHelpMenu;
    QList<QAction *> mCommands;
};
