#pragma once
// The hub of the main window: ties the library (left) to the edit panels
// (right), keeps the buttons, toolbar items and menu commands enabled as the
// selection and the library change, dispatches the window's commands and
// guards the window's close against losing unsaved edits.
//
// It owns its window (built in code in buildWindow) and every controller
// hanging off it for the life of the process.
#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QSplitter>
#include <functional>

#include "editing/KQBaseTabItemViewCtl.h"
#include "library/KQLibraryViewController.h"
#include "library/KQMainWndHub.h"

class QAction;
class QDialog;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class QToolBar;
class KQBatchDownloadCtl;
class KQEncodingMenuCtl;
class KQRenameWndCtl;
class KQFilenameToTagWndCtl;
class KQSegmentBar;
class KQAmazonSearchWndCtl;
class MainWndController;

// The main window: hands its close to the hub's guard.
class KQMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit KQMainWindow(MainWndController *ctl);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    MainWndController *mCtl;
};

// The split view between the library and the panels: after Qt resized the
// panes, the hub sets the divider again within its limits.
class KQSplitView : public QSplitter {
    Q_OBJECT
public:
    explicit KQSplitView(MainWndController *ctl, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    MainWndController *mCtl;
    bool mDividerPlaced = false;
};

class MainWndController : public QObject, public KQMainWndHub, public KQLibraryViewCtlDelegate {
    Q_OBJECT
public:
    // Stand-ins for what tests must not run for real; an empty function
    // means the real thing.
    struct Seams {
        // The panels (default: the tag editor, the artwork panel and the
        // lyrics panel).
        std::function<KQBaseTabItemViewCtl *()> makeEditor;
        std::function<KQBaseTabItemViewCtl *()> makeArtwork;
        std::function<KQBaseTabItemViewCtl *()> makeLyrics;
        // Opening the save sheet (default: confirmWndCtl()->startWithItems).
        std::function<void(const QList<OrvaAudioFilePtr> &, bool)> startSave;
        // Ending the process at once from the close guard (default: _Exit).
        std::function<void(int)> exitProcess;
        // The user's real home folder (default: GlobalFun::RealHomeDirectory).
        std::function<QString()> realHomeDirectory;
    };

    explicit MainWndController(Seams seams = {}, QObject *parent = nullptr);
    ~MainWndController() override;

    // Start-up: registers the hub, builds the window and its controllers.
    void awakeFromNib();

    // --- KQMainWndHub ----------------------------------------------------
    QWidget *window() const override;
    KQLibraryViewController *libViewCtl() const override { return mLibViewCtl; }
    KQLoadingWndCtl *loadWndCtl() const override { return mLoadWndCtl; }
    KQEditorViewController *editViewCtl() const override;
    KQConfirmExportWndCtl *confirmWndCtl() const override { return mConfirmWndCtl; }
    KQSummaryWndCtl *summaryWndCtl() const override { return mSummaryWndCtl; }
    // The catalogue search sheet; nullptr until its first use.
    KQAmazonSearchWndCtl *amazonSearchWndCtl() const { return mAmazonSearchWndCtl; }
    KQRenameWndCtl *renameWndCtl() const { return mRenameWndCtl; }

    void serializeEditPanelToItem() override;
    void flushEditPanelWithItem(const OrvaAudioFilePtr &file) override;
    void flushMainButtonState(const OrvaAudioFilePtr &file) override;
    bool appShouldTerminate() override;
    void flushApplyAllAttrib() override;
    void doSomethingAfterSave(bool clear) override;

    // --- KQLibraryViewCtlDelegate ----------------------------------------
    void libraryDidSelectObj(KQLibraryViewController *lib, const OrvaAudioFilePtr &obj) override;
    void libraryContentDidChanged(KQLibraryViewController *lib) override;

    // --- lifecycle -------------------------------------------------------
    // The close guard: true when the window may close.
    bool windowShouldClose();
    // Set once a quit was agreed to, so closing the window asks nothing more.
    void setTerminating(bool v) { mTerminating = v; }
    bool isTerminating() const { return mTerminating; }
    void loadMediasWithPaths(const QStringList &paths, int index);

    // --- panels and controls (for the delegate and tests) ----------------
    KQMainWindow *mainWindow() const { return mWindow; }
    KQBaseTabItemViewCtl *editPanel() const { return mEditPanel; }
    KQBaseTabItemViewCtl *artworkViewCtl() const { return mArtworkViewCtl; }
    KQBaseTabItemViewCtl *lyricViewCtl() const { return mLyricViewCtl; }
    KQEncodingMenuCtl *encodingMenuCtl() const { return mEncodingMenuCtl; }
    KQFilenameToTagWndCtl *filenameToTagWndCtl() const { return mFilenameToTagWndCtl; }  // created on first use
    KQSegmentBar *segmentCtl() const { return mSegmentCtl; }
    QTabWidget *tabView() const { return mTabView; }
    KQSplitView *splitView() const { return mSplitView; }
    QWidget *leftView() const { return mLeftView; }
    QWidget *rightView() const { return mRightView; }
    QLabel *lblStatusInfo() const { return mLblStatusInfo; }
    QPushButton *btnSaveCurrent() const { return mBtnSaveCurrent; }
    QPushButton *btnRestore() const { return mBtnRestore; }
    QPushButton *btnDownload() const { return mBtnDownload; }
    QPushButton *btnPrevFile() const { return mBtnPrevFile; }
    QPushButton *btnNextFile() const { return mBtnNextFile; }
    QPushButton *btnEncoding() const;
    QToolBar *toolbar() const { return mToolbar; }
    QAction *toolbarItem(const QString &identifier) const;
    QAction *downloadAllItem() const { return toolbarItem(QStringLiteral("download_all")); }
    // Menu commands by command name ("saveCurrentFile", "nextDown" ...).
    QAction *menuCommand(const QString &name) const;
    // Owned by the application delegate, placed in the hub's menus.
    QAction *quitAction() const { return mQuitAction; }
    QAction *preferencesAction() const { return mPreferencesAction; }
    // --- batch download (the run itself is KQBatchDownloadCtl's) -------------
    KQBatchDownloadCtl *batchDownloadCtl() const { return mBatchDownloadCtl; }
    void startDownloadWithIsAll(bool isAll);
    bool bDownloadCanceled() const;

    // --- validation ------------------------------------------------------
    bool validateToolbarItem(const QAction *item) const;
    bool validateUserInterfaceItem(const QAction *item) const;
    // Enables every toolbar item and menu command by the rules above.
    void refreshActionStates();

    // --- tabs ------------------------------------------------------------
    int selectedTabItemIndex() const;
    void setSelectedTabItemIndex(int index);

    // --- split view limits -------------------------------------------------
    int splitViewConstrainMinCoordinate() const { return 300; }
    int splitViewConstrainMaxCoordinate() const;
    bool splitViewShouldAdjustSizeOfSubview() const;
    void splitViewResizeSubviewsWithOldSize(const QList<int> &oldSizes);
    // Puts the divider at `x`, within the limits.
    void setDividerPosition(int x);
    int dividerPosition() const;

    // --- encoding (forwarded to the encoding controller) -----------------
    QMenu *prepareEncodingMenu();
    void flushEditPanelWithEncodeChange();

public slots:
    void audioStatusChanged(OrvaAudioFile *file);
    void textDidChange() override;
    void tabViewDidSelectTabViewItem();
    void selectPreviousTab();
    void selectNextTab();

    void importFilesDown();
    void saveCurrentFile();
    void saveToFileDown() override;
    void restoreDown();
    void restoreAllDown();
    void renameDown();
    void filenameToTagDown();
    void showFileInfo() override;
    void previousDown() override;
    void nextDown() override;
    void clearLibraryDown();
    void downloadFromInternet();
    void downloadAllDown();
    void amazonOnlineDown();  // the "amazon_online" toolbar item: amazonDown
    void amazonDown();
    void amazonPrevDown() override;
    void amazonNextDown() override;
    void loadingPrgCanceled();

    void selectEncodingDown();
    void ecodingMenuItemDown(QAction *item);
    void ResetEncodingDown();
    void confirmEncoding();

private:
    void buildWindow();
    void buildToolbar();
    void buildMenus();
    QAction *addCommand(QMenu *menu, const QString &name, const char *titleKey, const QKeySequence &shortcut,
                        void (MainWndController::*slot)());
    void startSave(const QList<OrvaAudioFilePtr> &items, bool isSaveall);
    void restoreFile(const OrvaAudioFilePtr &file);
    const OrvaAudioFileList &shownItems() const;
    int libraryCount() const;
    bool hasSelection() const;
    OrvaAudioFilePtr selectedItem() const;

    Seams mSeams;
    bool mTerminating = false;

    KQMainWindow *mWindow = nullptr;
    KQSplitView *mSplitView = nullptr;
    QWidget *mLeftView = nullptr;
    QWidget *mRightView = nullptr;
    QTabWidget *mTabView = nullptr;
    QScrollArea *mEditorView = nullptr;        // _editorView
    QScrollArea *mBottomEditorView = nullptr;  // _bottomEditorView
    QLabel *mLblStatusInfo = nullptr;
    QPushButton *mBtnSaveCurrent = nullptr;
    QPushButton *mBtnRestore = nullptr;
    QPushButton *mBtnDownload = nullptr;
    QPushButton *mBtnPrevFile = nullptr;
    QPushButton *mBtnNextFile = nullptr;
    QHBoxLayout *mButtonRow = nullptr;
    QToolBar *mToolbar = nullptr;
    QList<QAction *> mToolbarItems;
    QList<QAction *> mMenuCommands;
    QList<QMenu *> mMenus;
    QAction *mQuitAction = nullptr;
    QAction *mPreferencesAction = nullptr;

    KQSegmentBar *mSegmentCtl = nullptr;
    KQLibraryViewController *mLibViewCtl = nullptr;
    KQBaseTabItemViewCtl *mEditPanel = nullptr;
    KQBaseTabItemViewCtl *mArtworkViewCtl = nullptr;
    KQBaseTabItemViewCtl *mLyricViewCtl = nullptr;
    KQConfirmExportWndCtl *mConfirmWndCtl = nullptr;
    KQLoadingWndCtl *mLoadWndCtl = nullptr;
    KQEncodingMenuCtl *mEncodingMenuCtl = nullptr;
    KQSummaryWndCtl *mSummaryWndCtl = nullptr;
    KQAmazonSearchWndCtl *mAmazonSearchWndCtl = nullptr;
    KQRenameWndCtl *mRenameWndCtl = nullptr;
    KQBatchDownloadCtl *mBatchDownloadCtl = nullptr;
    KQFilenameToTagWndCtl *mFilenameToTagWndCtl = nullptr;
};
