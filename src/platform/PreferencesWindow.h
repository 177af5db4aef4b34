#pragma once
// The preferences window: a toolbar with one item per pane (image and label)
// and one pane shown at a time. It remembers the pane last shown and its own
// frame in the preferences store ("PreferencesWindow/LastPane",
// "PreferencesWindow/Frame"), and asks the shown pane to commit before it
// switches to another pane or closes; a pane that answers false stays shown.
//
//   auto *wnd = new PreferencesWindow({lyricPane, mp3Pane}, L10n::text("Preferences"), mainWindow);
//   wnd->showWindow();   // the preferences command
//
// A pane's view is loaded (viewDidLoad) the first time the pane is shown, so
// its controls start from the store as it is then; after that they keep what
// the user set until the pane commits. Hiding the window, or quitting with
// it open, commits nothing.
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QActionGroup;
class QStackedWidget;
class QToolBar;

class PreferencesPane : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual QString identifier() const = 0;
    virtual QIcon toolbarImage() const = 0;
    virtual QString toolbarLabel() const = 0;
    // Stores the controls into the preferences store; false keeps the pane shown.
    virtual bool commitEditing() = 0;

    // Runs viewDidLoad the first time only.
    void loadView();
    bool isViewLoaded() const { return mViewLoaded; }

    // A pane that others use beyond the window (a store that is also a pane)
    // is handed back, parentless, when the window goes, instead of deleted.
    void setOutlivesWindow(bool outlives) { mOutlivesWindow = outlives; }
    bool outlivesWindow() const { return mOutlivesWindow; }

protected:
    // Fills the controls from the store.
    virtual void viewDidLoad() { }

private:
    bool mViewLoaded = false;
    bool mOutlivesWindow = false;
};

class PreferencesWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr char kLastPaneKey[] = "PreferencesWindow/LastPane";
    static constexpr char kFrameKey[] = "PreferencesWindow/Frame";

    // Takes the panes (in toolbar order) as its children. The pane shown last
    // time is selected, else the first one; its view loads when it is shown.
    PreferencesWindow(const QList<PreferencesPane *> &panes, const QString &title, QWidget *parent = nullptr);
    ~PreferencesWindow() override;

    QList<PreferencesPane *> panes() const;
    PreferencesPane *selectedPane() const { return mSelected; }
    QToolBar *toolbar() const { return mToolbar; }
    QAction *toolbarItem(const QString &identifier) const;

    // Commits the shown pane (when its view was loaded), then shows this one
    // and loads its view. False when the shown pane refused or no pane has
    // that identifier.
    bool selectPaneWithIdentifier(const QString &identifier);

public slots:
    // Shows the window and brings it to the front.
    void showWindow();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool commitSelected();
    void rememberFrame();
    QList<QPointer<PreferencesPane>> mPanes;
    PreferencesPane *mSelected = nullptr;
    QToolBar *mToolbar = nullptr;
    QActionGroup *mItems = nullptr;
    QStackedWidget *mStack = nullptr;
    bool mFrameRestored = false;
};
