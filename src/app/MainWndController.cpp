/*
 * Builds the main window and ties the library list to the tag, artwork and lyrics panels, the
 * buttons, the toolbar and the menus. awakeFromNib() has to run first, since it creates the
 * widgets and helper controllers that the commands use. When the selection changes, the panels
 * first write their contents into their item and are then filled with the new one. Save commands
 * do the same write-back before handing files on. Whether a command is enabled follows from the
 * library's count and selection, read again after each change. The destructor ends running work
 * before the window goes.
 */
#include "app/MainWndController.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/AppKeys.h"
#include "editing/ApplyAll.h"
#include "editing/EditorRules.h"
#include "editing/KQConfirmExportWndCtl.h"
#include "editing/KQEditorViewController.h"
#include "editing/KQEncodingMenuCtl.h"
#include "editing/KQFilenameToTagWndCtl.h"
#include "editing/KQSummaryViewController.h"
#include "editing/KQSummaryWndCtl.h"
#include "editing/SaveKeys.h"
#include "library/KQLoadingWndCtl.h"
#include "library/KQSegmentBar.h"
#include "online/KQAmazonSearchWndCtl.h"
#include "online/KQArtworkViewController.h"
#include "online/KQBatchDownloadCtl.h"
#include "online/KQLyricsViewController.h"
#include "platform/Alert.h"
#include "platform/FocusKeeper.h"
#include "platform/KQLog.h"
#include "platform/KQNotificationCenter.h"
#include "platform/L10n.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/SplitDivider.h"
#include "rename/KQRenameWndCtl.h"
#include "support/GlobalFun.h"

namespace {
// shownItems() returns a reference, so the empty case needs a list that outlives the call.
const OrvaAudioFileList kNoItems;

// Identifiers of the toolbar items.
const QString kSaveAll = QStringLiteral("save_all");
const QString kDownloadAll = QStringLiteral("download_all");
const QString kRestoreAll = QStringLiteral("restore_all");
const QString kAmazonOnline = QStringLiteral("amazon_online");
const QString kFilenameToTag = QStringLiteral("filenameToTag");
const QString kRename = QStringLiteral("Rename");

// The widget is needed only for its style, which supplies the standard icon when the desktop theme
// has none of that name.
QIcon themeIcon(const char *name, QStyle::StandardPixmap fallback, const QWidget *w)
{
    return QIcon::fromTheme(QLatin1String(name), w->style()->standardIcon(fallback));
}

// The area resizes its widget to the viewport, so a panel set into it follows the width of the tab
// and scrolls only when it cannot shrink further. The caller has to place the area in a layout or
// tab, which then owns it.
QScrollArea *plainScrollArea()
{
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setBackgroundRole(QPalette::Window);
    area->viewport()->setAutoFillBackground(false);
    return area;
}
}  // namespace

// ---------------------------------------------------------------------------

KQMainWindow::KQMainWindow(MainWndController *ctl) : mCtl(ctl) { }

// The order of the test matters: while the program is already terminating, windowShouldClose() is
// not called, so the user is not asked about unsaved edits again. An ignored event leaves the
// window open.
void KQMainWindow::closeEvent(QCloseEvent *event)
{
    if (mCtl->isTerminating() || mCtl->windowShouldClose())
        event->accept();
    else
        event->ignore();
}

KQSplitView::KQSplitView(MainWndController *ctl, QWidget *parent) : QSplitter(Qt::Horizontal, parent), mCtl(ctl) { }

void KQSplitView::resizeEvent(QResizeEvent *event)
{
    // Taken before the base class runs, because QSplitter::resizeEvent() spreads the new width
    // over the panes and the old sizes are gone afterwards. The controller needs both to decide
    // how the change is shared.
    const QList<int> oldSizes = sizes();
    QSplitter::resizeEvent(event);
    mCtl->splitViewResizeSubviewsWithOldSize(oldSizes);
}

void KQSplitView::showEvent(QShowEvent *event)
{
    QSplitter::showEvent(event);
    // Only now are the panes at the window's size; the sizes given before
    // were scaled from the splitter's unshown default and leave the library
    // at its minimum. It starts as wide as its limit allows.
    if (!mDividerPlaced) {
        // A window hidden and shown again gets another show event. The flag keeps that from
        // throwing away the divider position the user has chosen since.
        mDividerPlaced = true;
        mCtl->setDividerPosition(mCtl->splitViewConstrainMaxCoordinate());
    }
}

// ---------------------------------------------------------------------------

MainWndController::MainWndController(Seams seams, QObject *parent) : QObject(parent), mSeams(std::move(seams))
{
    // Filled in here so that windowShouldClose() can call it without a test. The other seams may
    // stay empty and are tested where they are used.
    if (!mSeams.exitProcess) {
        mSeams.exitProcess = [](int code) {
            // Deliberately skips the normal end (the user chose to drop the
            // edits), but the settings the user changed are kept.
            Preferences::shared().flush();
            // _Exit() runs no destructors and no atexit handlers and need not write out stdio
            // buffers, so whatever has to survive must be flushed before it.
            std::fflush(nullptr);
            std::_Exit(code);
        };
    }
}

MainWndController::~MainWndController()
{
    // Unregisters only itself: if another controller has been registered meanwhile, that entry
    // stays.
    if (sharedMainWndController() == this)
        registerSharedMainWndController(nullptr);
    // A rename run still going stops before it could reach the library again.
    delete mRenameWndCtl;
    mRenameWndCtl = nullptr;
    // A save run still going finishes what it holds while the hub it reports
    // to is whole (a QObject child would go after this class is torn down).
    delete mConfirmWndCtl;
    mConfirmWndCtl = nullptr;
    // Tearing the window down may still move the table's selection: nothing
    // of it must reach panels that are going away.
    disconnect(KQNotificationCenter::defaultCenter(), nullptr, this, nullptr);
    // The library view lives until the window is deleted at the end, so its calls back into this
    // object must stop here.
    if (mLibViewCtl)
        mLibViewCtl->setDelegate(nullptr);
    // Cleared but not deleted: the panels sit in the window's tabs and go with it. With null
    // pointers, serializeEditPanelToItem() and flushEditPanelWithItem() skip them if something
    // still calls in during the teardown.
    mEditPanel = mArtworkViewCtl = mLyricViewCtl = nullptr;
    mSummaryWndCtl = nullptr;
    // Its sheet lives in the window: gone before the window is.
    delete mAmazonSearchWndCtl;
    mAmazonSearchWndCtl = nullptr;
    // A download still going ends before the panels it writes to.
    delete mBatchDownloadCtl;
    mBatchDownloadCtl = nullptr;
    // The encoding button lives in the window; the menu controller must not
    // outlive the window's widgets it points at.
    delete mEncodingMenuCtl;
    mEncodingMenuCtl = nullptr;
    // Last, because the helpers deleted above point at widgets inside it.
    delete mWindow;
}

QWidget *MainWndController::window() const { return mWindow; }

KQEditorViewController *MainWndController::editViewCtl() const
{
    // Gives null when a seam supplied a panel of another class, so callers must test the result.
    return qobject_cast<KQEditorViewController *>(mEditPanel);
}

QPushButton *MainWndController::btnEncoding() const
{
    return mEncodingMenuCtl ? mEncodingMenuCtl->btnEncoding() : nullptr;
}

// --- start-up ---------------------------------------------------------------

void MainWndController::awakeFromNib()
{
    registerSharedMainWndController(this);
    buildWindow();

    // Comes after buildWindow(), because the button it supplies is put into the button row made
    // there.
    mEncodingMenuCtl = new KQEncodingMenuCtl(this, this);
    prepareEncodingMenu();
    if (QPushButton *enc = btnEncoding()) {
        enc->setText(KQEncodingMenuCtl::utf8EncodingName());
        // Previous, Next and the stretch hold places 0 to 2, so place 3 puts the button right of
        // the gap and before Download.
        mButtonRow->insertWidget(3, enc);
    }

    KQNotificationCenter *center = KQNotificationCenter::defaultCenter();
    connect(center, &KQNotificationCenter::KQAudioItemStatusChangeNotification, this,
            &MainWndController::audioStatusChanged);
    connect(center, &KQNotificationCenter::KQLoadingPrgWndCanceledNotification, this,
            &MainWndController::loadingPrgCanceled);

    const QString home = mSeams.realHomeDirectory ? mSeams.realHomeDirectory() : GlobalFun::RealHomeDirectory();
    KQLog(QStringLiteral("home directory:%1").arg(home));
    QDir().mkpath(AppKeys::defaultFolder(home));  // a failure is of no consequence here

    // Both tables are registered before a panel is made, so a panel that reads a setting while it
    // is built already finds the default.
    Preferences::shared().registerDefaults(SaveKeys::registeredDefaults(home));
    Preferences::shared().registerDefaults(AppKeys::registeredDefaults(home));

    // There is no library view yet, so selectedItem() is null and Save, Restore, Next and Download
    // start disabled.
    tabViewDidSelectTabViewItem();

    // A seam may put its own panel here. It is used through the common panel base class, so the
    // rest of the controller does not notice, apart from the places that cast to the concrete
    // class.
    mEditPanel = mSeams.makeEditor ? mSeams.makeEditor() : new KQEditorViewController;
    mEditPanel->setMainCtl(this);
    mArtworkViewCtl = mSeams.makeArtwork ? mSeams.makeArtwork() : new KQArtworkViewController;
    mArtworkViewCtl->setObjectName(QStringLiteral("artworkViewCtl"));
    mArtworkViewCtl->setMainCtl(this);

    mLibViewCtl = new KQLibraryViewController;
    // Set before reloadData(), so that notices sent during the first load already reach this
    // controller. The lyrics panel does not exist at that point; the null tests in the panel
    // helpers allow for it.
    mLibViewCtl->setDelegate(this);
    mLibViewCtl->setSegmentCtl(mSegmentCtl);  // the library takes the bar's clicks
    mLibViewCtl->reloadData();

    mLyricViewCtl = mSeams.makeLyrics ? mSeams.makeLyrics() : new KQLyricsViewController;
    mLyricViewCtl->setObjectName(QStringLiteral("lyricViewCtl"));
    mLyricViewCtl->setMainCtl(this);

    mConfirmWndCtl = new KQConfirmExportWndCtl(this);
    mConfirmWndCtl->setMainCtl(this);

    // Lay the panels out.
    qobject_cast<QVBoxLayout *>(mLeftView->layout())->insertWidget(0, mLibViewCtl, 1);
    mEditorView->setWidget(mEditPanel);
    // The lyrics panel sits in a plain widget with a margin-free layout, and that widget is what
    // the scroll area resizes.
    auto *bottom = new QWidget;
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(mLyricViewCtl, 1);
    mBottomEditorView->setWidget(bottom);
    // The artwork panel scrolls its own grid: it fills its tab.
    mTabView->addTab(mArtworkViewCtl, L10n::text("tab_artwork"));
    mLibViewCtl->notifyContentChange();

    mLoadWndCtl = new KQLoadingWndCtl(this);
    mBatchDownloadCtl = new KQBatchDownloadCtl(this, this);
    // The cast yields null if a seam supplied a lyrics panel of another class, and the download
    // controller is then given no panel.
    mBatchDownloadCtl->setLyricsPanel(qobject_cast<KQLyricsViewController *>(mLyricViewCtl));
    mBatchDownloadCtl->setStatusLabel(mLblStatusInfo);

    // Starts with no file: the panels are flushed with null and the buttons that need a selection
    // are switched off.
    flushEditPanelWithItem(nullptr);

    mBtnDownload->setText(L10n::text("Download"));
    mBtnDownload->setToolTip(L10n::text("Download artwork and lyric for selected file,artist and album required"));
    if (QAction *all = downloadAllItem()) {
        all->setText(L10n::text("Download All"));
        all->setToolTip(L10n::text("Download artworks and lyrics of all files from internet"));
    }
    // Needed once at the end, as the toolbar and menu actions were created enabled and nothing has
    // to be in the library yet.
    refreshActionStates();
}

void MainWndController::buildWindow()
{
    mWindow = new KQMainWindow(this);
    mWindow->setObjectName(QStringLiteral("mainWindow"));
    mWindow->setWindowTitle(QStringLiteral("Velmora"));
    mWindow->resize(1100, 720);
    // Tooltips also while another window of ours (File Information,
    // preview) or of another program is in front.
    mWindow->setAttribute(Qt::WA_AlwaysShowToolTips);
    new FocusKeeper(mWindow);  // the keyboard stays usable however a window manager orders activations

    mSplitView = new KQSplitView(this);
    mSplitView->setObjectName(QStringLiteral("splitView"));
    mSplitView->setChildrenCollapsible(false);

    mLeftView = new QWidget;
    mLeftView->setObjectName(QStringLiteral("leftView"));
    // The same minimum is handed to SplitDivider in setDividerPosition(), so layout and divider
    // agree on how narrow the library may get.
    mLeftView->setMinimumWidth(splitViewConstrainMinCoordinate());
    auto *leftLayout = new QVBoxLayout(mLeftView);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    mSegmentCtl = new KQSegmentBar;
    mSegmentCtl->setObjectName(QStringLiteral("segmentCtl"));
    leftLayout->addWidget(mSegmentCtl);

    mRightView = new QWidget;
    mRightView->setObjectName(QStringLiteral("rightView"));
    auto *rightLayout = new QVBoxLayout(mRightView);
    rightLayout->setContentsMargins(4, 0, 4, 0);
    mTabView = new QTabWidget;
    mTabView->setObjectName(QStringLiteral("tabView"));
    mEditorView = plainScrollArea();
    mEditorView->setObjectName(QStringLiteral("editorView"));
    mBottomEditorView = plainScrollArea();
    mBottomEditorView->setObjectName(QStringLiteral("bottomEditorView"));
    mTabView->addTab(mEditorView, L10n::text("tab_tags"));
    mTabView->addTab(mBottomEditorView, L10n::text("tab_lyrics"));
    // Connected after the two tabs are added. The first addTab() moves the current index from -1
    // to 0 and emits currentChanged; with the slot connected it would reach flushMainButtonState()
    // before the buttons exist.
    connect(mTabView, &QTabWidget::currentChanged, this, &MainWndController::tabViewDidSelectTabViewItem);
    rightLayout->addWidget(mTabView, 1);

    // The buttons are made without a parent; adding the row to the right pane's layout gives them
    // one. The object name is what other code can find them by.
    auto makeButton = [this](const char *name, const QString &text, const QIcon &icon,
                             void (MainWndController::*slot)()) {
        auto *b = new QPushButton(icon, text);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    const QWidget *w = mWindow;
    mBtnPrevFile = makeButton("btnPrevFile", QString(), themeIcon("go-up", QStyle::SP_ArrowUp, w),
                              &MainWndController::previousDown);
    mBtnPrevFile->setToolTip(L10n::text("Previous File"));
    mBtnNextFile = makeButton("btnNextFile", QString(), themeIcon("go-down", QStyle::SP_ArrowDown, w),
                              &MainWndController::nextDown);
    mBtnNextFile->setToolTip(L10n::text("Next File"));
    mBtnDownload = makeButton("btnDownload", L10n::text("Download"), QIcon(), &MainWndController::downloadFromInternet);
    mBtnRestore = makeButton("btnRestore", L10n::text("Restore"), QIcon(), &MainWndController::restoreDown);
    mBtnSaveCurrent = makeButton("btnSaveCurrent", L10n::text("Save"), QIcon(), &MainWndController::saveCurrentFile);
    mBtnSaveCurrent->setDefault(false);
    auto *buttonRow = mButtonRow = new QHBoxLayout;
    buttonRow->addWidget(mBtnPrevFile);
    buttonRow->addWidget(mBtnNextFile);
    buttonRow->addStretch(1);
    // The encoding button goes here (index 3) once its controller exists.
    buttonRow->addWidget(mBtnDownload);
    buttonRow->addWidget(mBtnRestore);
    buttonRow->addWidget(mBtnSaveCurrent);
    rightLayout->addLayout(buttonRow);

    mSplitView->addWidget(mLeftView);
    mSplitView->addWidget(mRightView);
    // Left to itself, the splitter gives all extra width to the right pane. KQSplitView then
    // corrects that after each resize through splitViewResizeSubviewsWithOldSize().
    mSplitView->setStretchFactor(0, 0);
    mSplitView->setStretchFactor(1, 1);
    // Adds up to the 1100 of the initial window width, but holds only until the first show. The
    // divider then goes to its maximum, 1100 / 2.5 = 440 if the window still has that width.
    mSplitView->setSizes({340, 760});
    mWindow->setCentralWidget(mSplitView);

    // The bottom bar: status text (the library's buttons sit under the table).
    auto *status = new QStatusBar;
    status->setObjectName(QStringLiteral("statusBar"));
    status->setFixedHeight(36);
    status->setSizeGripEnabled(true);
    mLblStatusInfo = new QLabel;
    mLblStatusInfo->setObjectName(QStringLiteral("lblStatusInfo"));
    status->addWidget(mLblStatusInfo, 1);
    mWindow->setStatusBar(status);

    buildToolbar();
    buildMenus();
}

void MainWndController::buildToolbar()
{
    mToolbar = mWindow->addToolBar(L10n::text("Toolbar"));
    mToolbar->setObjectName(QStringLiteral("toolbar"));
    mToolbar->setMovable(false);
    mToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const QWidget *w = mWindow;
    // Holds the address of an identifier, which works because the identifiers are constants of the
    // whole file. The text becomes the action's object name, and validateToolbarItem() decides by
    // that name alone.
    struct Item {
        const QString *id;
        const char *titleKey;
        QIcon icon;
        void (MainWndController::*slot)();
    };
    // The order of the entries is the order on the toolbar. An entry whose identifier
    // validateToolbarItem() does not know stays enabled even with an empty library.
    const Item items[] = {
        {&kSaveAll, "Save All", themeIcon("document-save-all", QStyle::SP_DialogSaveButton, w),
         &MainWndController::saveToFileDown},
        {&kRestoreAll, "Restore All", themeIcon("document-revert", QStyle::SP_BrowserReload, w),
         &MainWndController::restoreAllDown},
        {&kDownloadAll, "Download All", themeIcon("emblem-downloads", QStyle::SP_ArrowDown, w),
         &MainWndController::downloadAllDown},
        {&kAmazonOnline, "Amazon", themeIcon("system-search", QStyle::SP_FileDialogContentsView, w),
         &MainWndController::amazonOnlineDown},
        {&kFilenameToTag, "Filename To Tag", themeIcon("insert-text", QStyle::SP_FileDialogDetailedView, w),
         &MainWndController::filenameToTagDown},
        {&kRename, "Rename", themeIcon("edit-rename", QStyle::SP_FileLinkIcon, w), &MainWndController::renameDown},
    };
    for (const Item &item : items) {
        QAction *a = mToolbar->addAction(item.icon, L10n::text(item.titleKey));
        a->setObjectName(*item.id);
        connect(a, &QAction::triggered, this, item.slot);
        mToolbarItems.append(a);
    }
}

// The name given here is more than a label: menuCommand() looks it up and
// validateUserInterfaceItem() chooses the rule by it. A command under a name that function does
// not list is enabled whenever the library holds a file. The slot must take no arguments, so the
// checked flag of triggered() is dropped.
QAction *MainWndController::addCommand(QMenu *menu, const QString &name, const char *titleKey,
                                       const QKeySequence &shortcut, void (MainWndController::*slot)())
{
    QAction *a = menu->addAction(L10n::text(titleKey));
    a->setObjectName(name);
    a->setShortcut(shortcut);
    connect(a, &QAction::triggered, this, slot);
    mMenuCommands.append(a);
    return a;
}

void MainWndController::buildMenus()
{
    QMenuBar *bar = mWindow->menuBar();
    QMenu *file = bar->addMenu(L10n::text("menu_file"));
    addCommand(file, QStringLiteral("importFilesDown"), "Open...", QKeySequence::Open,
               &MainWndController::importFilesDown);
    addCommand(file, QStringLiteral("saveCurrentFile"), "Save", QKeySequence::Save,
               &MainWndController::saveCurrentFile);
    addCommand(file, QStringLiteral("saveToFileDown"), "Save All", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
               &MainWndController::saveToFileDown);
    file->addSeparator();
    addCommand(file, QStringLiteral("restoreDown"), "Restore", QKeySequence(), &MainWndController::restoreDown);
    addCommand(file, QStringLiteral("restoreAllDown"), "Restore All", QKeySequence(),
               &MainWndController::restoreAllDown);
    file->addSeparator();
    addCommand(file, QStringLiteral("clearLibraryDown"), "Clear Library", QKeySequence(),
               &MainWndController::clearLibraryDown);
    file->addSeparator();
    // Added directly and not through addCommand(), so it is not in mMenuCommands and
    // refreshActionStates() never disables it. Quitting has to work with an empty library too.
    // Preferences below is kept out for the same effect.
    mQuitAction = file->addAction(L10n::text("Quit"));
    mQuitAction->setObjectName(QStringLiteral("terminate"));
    mQuitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    mQuitAction->setMenuRole(QAction::QuitRole);

    QMenu *edit = bar->addMenu(L10n::text("menu_edit"));
    mPreferencesAction = edit->addAction(L10n::text("Preferences..."));
    mPreferencesAction->setObjectName(QStringLiteral("preferenceDown"));
    mPreferencesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    mPreferencesAction->setMenuRole(QAction::PreferencesRole);

    QMenu *go = bar->addMenu(L10n::text("menu_go"));
    addCommand(go, QStringLiteral("previousDown"), "Previous File", QKeySequence(Qt::CTRL | Qt::Key_Up),
               &MainWndController::previousDown);
    addCommand(go, QStringLiteral("nextDown"), "Next File", QKeySequence(Qt::CTRL | Qt::Key_Down),
               &MainWndController::nextDown);
    go->addSeparator();
    addCommand(go, QStringLiteral("selectPreviousTab"), "Previous Tab", QKeySequence(Qt::CTRL | Qt::Key_PageUp),
               &MainWndController::selectPreviousTab);
    addCommand(go, QStringLiteral("selectNextTab"), "Next Tab", QKeySequence(Qt::CTRL | Qt::Key_PageDown),
               &MainWndController::selectNextTab);

    QMenu *tools = bar->addMenu(L10n::text("menu_tools"));
    addCommand(tools, QStringLiteral("showFileInfo"), "File Info", QKeySequence(Qt::CTRL | Qt::Key_I),
               &MainWndController::showFileInfo);
    addCommand(tools, QStringLiteral("filenameToTagDown"), "Filename To Tag", QKeySequence(Qt::CTRL | Qt::Key_T),
               &MainWndController::filenameToTagDown);
    addCommand(tools, QStringLiteral("renameDown"), "Rename", QKeySequence(Qt::Key_F2),
               &MainWndController::renameDown);
    tools->addSeparator();
    // The download button's and the toolbar's commands, for the keyboard too.
    addCommand(tools, QStringLiteral("downloadFromInternet"), "menu_download", QKeySequence(Qt::CTRL | Qt::Key_D),
               &MainWndController::downloadFromInternet);
    addCommand(tools, QStringLiteral("downloadAllDown"), "menu_download_all",
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), &MainWndController::downloadAllDown);
    addCommand(tools, QStringLiteral("amazonDown"), "menu_amazon_search",
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), &MainWndController::amazonDown);

    // Refreshing as a menu opens catches changes that came without a notice, such as an artist
    // filled in since the last refresh. Shortcuts work with the menus closed and a disabled action
    // ignores its shortcut, so the refreshes after selection and library changes are still needed.
    mMenus = {file, edit, go, tools};
    for (QMenu *m : std::as_const(mMenus))
        connect(m, &QMenu::aboutToShow, this, &MainWndController::refreshActionStates);
}

// --- helpers ------------------------------------------------------------------

const OrvaAudioFileList &MainWndController::shownItems() const
{
    // The result refers to the library's own filtered list, not to a copy. Code that may change
    // the library while going through the files has to copy the list first, as restoreAllDown()
    // does.
    if (!mLibViewCtl || !mLibViewCtl->filteredItems())
        return kNoItems;
    return *mLibViewCtl->filteredItems();
}

// Counts the whole library, including files a keyword hides; shownItems() gives only the visible
// ones. With 10 files and a filter that matches 3, this is 10.
int MainWndController::libraryCount() const { return mLibViewCtl ? int(mLibViewCtl->aryItems().size()) : 0; }

OrvaAudioFilePtr MainWndController::selectedItem() const { return mLibViewCtl ? mLibViewCtl->selectedItem() : nullptr; }

bool MainWndController::hasSelection() const { return selectedItem() != nullptr; }

// Returns null for an unknown identifier, so the caller has to test the result.
QAction *MainWndController::toolbarItem(const QString &identifier) const
{
    for (QAction *a : mToolbarItems)
        if (a->objectName() == identifier)
            return a;
    return nullptr;
}

QAction *MainWndController::menuCommand(const QString &name) const
{
    for (QAction *a : mMenuCommands)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void MainWndController::loadMediasWithPaths(const QStringList &paths, int index)
{
    if (mLibViewCtl)
        mLibViewCtl->loadMediasWithPaths(paths, index);
}

// The one way into a save for both commands. Callers write the panels back first, since the items
// are handed on as they are. Without a seam, mConfirmWndCtl must exist, so this is not usable
// before awakeFromNib().
void MainWndController::startSave(const QList<OrvaAudioFilePtr> &items, bool isSaveall)
{
    if (mSeams.startSave)
        mSeams.startSave(items, isSaveall);
    else
        mConfirmWndCtl->startWithItems(items, isSaveall);
}

// --- guards -------------------------------------------------------------------

bool MainWndController::appShouldTerminate()
{
    // Every file of the library: edits of a file a keyword hides are lost
    // at the end just the same.
    return !mLibViewCtl || !KQLibraryViewController::anyUnsavedWork(mLibViewCtl->aryItems());
}

// Without unsaved work the window closes with no question. Otherwise the answer is the position of
// the button, 0 for Exit and 1 for Cancel, so anything but 0 keeps the window open.
bool MainWndController::windowShouldClose()
{
    if (appShouldTerminate())
        return true;
    const int answer = Alert::ask(L10n::text("Warning"), L10n::text("Exit Confirm Tip"),
                                  {L10n::text("Exit"), L10n::text("Cancel")}, mWindow);
    if (answer != 0)
        return false;
    // The default handler does not come back from this call, so the return below is reached only
    // with a handler that does.
    mSeams.exitProcess(1);
    return true;
}

// --- selection and panels -------------------------------------------------------

void MainWndController::libraryDidSelectObj(KQLibraryViewController *, const OrvaAudioFilePtr &obj)
{
    // Must come before the flush. The panels still show the previous file, and filling them with
    // the new one first would lose what was typed for the old one.
    serializeEditPanelToItem();
    flushEditPanelWithItem(obj);
    refreshActionStates();
}

// The panels know their own item, so no file is passed. A panel that is not made yet, or already
// cleared by the destructor, is skipped.
void MainWndController::serializeEditPanelToItem()
{
    for (KQBaseTabItemViewCtl *panel : {mEditPanel, mArtworkViewCtl, mLyricViewCtl})
        if (panel)
            panel->serializeToAudioItem();
}

void MainWndController::flushEditPanelWithItem(const OrvaAudioFilePtr &file)
{
    if (mEditPanel)
        mEditPanel->flushWithAudioItem(file);
    // A hidden information window is left alone, since showFileInfo() fills it again before
    // showing it.
    if (mSummaryWndCtl && mSummaryWndCtl->isVisible())
        mSummaryWndCtl->summaryViewCtl()->flushWithAudioItem(file);
    if (mArtworkViewCtl)
        mArtworkViewCtl->flushWithAudioItem(file);
    if (mLyricViewCtl)
        mLyricViewCtl->flushWithAudioItem(file);
    flushMainButtonState(file);
}

// Needs the buttons from buildWindow(). Previous is not touched here; only
// libraryContentDidChanged() sets it.
void MainWndController::flushMainButtonState(const OrvaAudioFilePtr &file)
{
    if (file) {
        mBtnSaveCurrent->setEnabled(true);
        // Only a modified file has something to go back to. Download needs both artist and album:
        // a file with an artist but an empty album leaves it off, the same rule
        // validateUserInterfaceItem() applies to the menu command.
        mBtnRestore->setEnabled(file->status() == OrvaAudioFile::StatusModified);
        mBtnDownload->setEnabled(!file->artist().isEmpty() && !file->album().isEmpty());
        // Losing the selection disables Next; a file chosen again must bring it
        // back by the library's rule, not leave it off until the list changes.
        mBtnNextFile->setEnabled(libraryCount() > 1);
    } else {
        mBtnRestore->setEnabled(false);
        mBtnSaveCurrent->setEnabled(false);
        mBtnNextFile->setEnabled(false);
        mBtnDownload->setEnabled(false);
    }
}

void MainWndController::audioStatusChanged(OrvaAudioFile *)
{
    // The buttons describe the selected file; a change of any other file
    // (a save or an apply-to-all run going through the list) leaves them as
    // they are for the selected one.
    flushMainButtonState(selectedItem());
    refreshActionStates();
}

// Only marks the selected file as modified. The text itself stays in the panel until
// serializeEditPanelToItem() writes it into the item. Without a selection nothing happens.
void MainWndController::textDidChange()
{
    if (OrvaAudioFilePtr file = selectedItem())
        file->setStatus(OrvaAudioFile::StatusModified);
}

void MainWndController::libraryContentDidChanged(KQLibraryViewController *)
{
    const OrvaAudioFileList &shown = shownItems();
    QString text;
    // The text covers the shown files only, their number and total duration. With nothing shown it
    // stays empty, which clears an earlier text.
    if (!shown.isEmpty()) {
        double seconds = 0;
        for (const OrvaAudioFilePtr &file : shown)
            seconds += file->duration();
        text =
            L10n::text("StatusBarInfo").arg(QString::number(shown.size()), GlobalFun::getTimeStringBySecond(seconds));
    }
    mLblStatusInfo->setText(text);
    // Goes by the whole library, unlike the status text: with 1 of 12 files shown, the text counts
    // 1 while both buttons stay enabled.
    const bool several = libraryCount() > 1;
    mBtnPrevFile->setEnabled(several);
    mBtnNextFile->setEnabled(several);
    refreshActionStates();
}

// --- validation -----------------------------------------------------------------

bool MainWndController::validateToolbarItem(const QAction *item) const
{
    const QString id = item->objectName();
    // The count includes files hidden by a keyword, so Save All stays enabled even if the filter
    // matches nothing; saveToFileDown() then returns without saving.
    if (id == kSaveAll || id == kDownloadAll || id == kRestoreAll || id == kAmazonOnline)
        return libraryCount() > 0;
    // These two work from the selected file, so a filled library alone is not enough.
    if (id == kFilenameToTag || id == kRename)
        return libraryCount() > 0 && hasSelection();
    return true;
}

// Unlisted commands need only a non-empty library, not a selection. That is why commands such as
// saveCurrentFile() and showFileInfo() test for a selected file themselves.
bool MainWndController::validateUserInterfaceItem(const QAction *item) const
{
    static const QStringList alwaysEnabled{QStringLiteral("setSearchCategoryFrom"), QStringLiteral("rateDown"),
                                           QStringLiteral("importFilesDown"), QStringLiteral("selectPreviousTab"),
                                           QStringLiteral("selectNextTab")};
    if (alwaysEnabled.contains(item->objectName()))
        return true;
    // The same command as the download button, enabled as the button is.
    if (item->objectName() == QLatin1String("downloadFromInternet")) {
        const OrvaAudioFilePtr file = selectedItem();
        return file && !file->artist().isEmpty() && !file->album().isEmpty();
    }
    return libraryCount() > 0;
}

// Applies each rule to its own list, so a command found in both the toolbar and a menu is judged
// twice: with files but no selection, Rename is off in the toolbar and on in the menu.
void MainWndController::refreshActionStates()
{
    for (QAction *a : std::as_const(mToolbarItems))
        a->setEnabled(validateToolbarItem(a));
    for (QAction *a : std::as_const(mMenuCommands))
        a->setEnabled(validateUserInterfaceItem(a));
}

// --- tabs -----------------------------------------------------------------------

int MainWndController::selectedTabItemIndex() const { return mTabView->currentIndex(); }

// An index out of range is ignored and not clamped, so the current tab stays. selectNextTab()
// relies on this.
void MainWndController::setSelectedTabItemIndex(int index)
{
    if (index >= 0 && index < mTabView->count())
        mTabView->setCurrentIndex(index);
}

void MainWndController::selectPreviousTab()
{
    if (selectedTabItemIndex() > 0)
        setSelectedTabItemIndex(selectedTabItemIndex() - 1);
}

// On the last of three tabs this asks for index 3, which setSelectedTabItemIndex() refuses, so the
// selection does not wrap round.
void MainWndController::selectNextTab() { setSelectedTabItemIndex(selectedTabItemIndex() + 1); }

// The file is the same on every tab, but the buttons are worked out anew from its present state.
void MainWndController::tabViewDidSelectTabViewItem() { flushMainButtonState(selectedItem()); }

// --- commands -------------------------------------------------------------------

void MainWndController::importFilesDown()
{
    if (mLibViewCtl)
        mLibViewCtl->importDown();
}

void MainWndController::saveCurrentFile()
{
    OrvaAudioFilePtr file = selectedItem();
    if (!file)
        return;
    // Edits still in the panels are not in the item yet; without this step the save would go out
    // without them.
    serializeEditPanelToItem();
    startSave({file}, false);
}

void MainWndController::saveToFileDown()
{
    const OrvaAudioFileList &shown = shownItems();
    if (shown.isEmpty())
        return;
    // A copy, because the choice below may replace it with the whole library.
    OrvaAudioFileList items = shown;
    // Fewer shown than held means a keyword hides some, for example 3 of 10. Answer 0 keeps the 3,
    // answer 1 takes all 10, and any other answer ends the command.
    if (shown.size() < mLibViewCtl->aryItems().size()) {
        const int answer = Alert::ask(
            L10n::text("Warning!"), L10n::text("The library is filtered with keyword"),
            {L10n::text("Save Filtered Library"), L10n::text("Save Whole Library"), L10n::text("Cancel")}, mWindow);
        if (answer == 1)
            items = mLibViewCtl->aryItems();
        else if (answer != 0)
            return;
    }
    // Only after the question, so a cancelled save has not touched the item.
    serializeEditPanelToItem();
    startSave(items, true);
}

void MainWndController::flushApplyAllAttrib()
{
    // The saving thread calls this; the panels' controls are read on the main
    // thread while that thread waits (the progress sheet blocks the user).
    MainThread::postAndWait([this] {
        // The entries are read from the panels first and written last. serializeEditPanelToItem()
        // in between stores the ordinary edits of the selected file, and the apply-to-all values
        // are then laid over them; the other way round, the panels' contents could replace those
        // values.
        QList<ApplyAllEntry> entries;
        if (mEditPanel)
            entries += mEditPanel->getApplyAllItems();
        if (mArtworkViewCtl)
            entries += mArtworkViewCtl->getApplyAllItems();
        // Whether track numbers run automatically is taken from the file in the editor and then
        // handed on for the whole shown list. With no file there it counts as off.
        const OrvaAudioFilePtr inEditor = mEditPanel ? mEditPanel->audioFile() : nullptr;
        const bool trackAuto = inEditor && inEditor->bTrackNumAuto();
        const OrvaAudioFileList files = shownItems();
        ApplyAll::markShownFiles(files, trackAuto);
        serializeEditPanelToItem();
        ApplyAll::writeEntries(entries, files);
    });
}

// Clearing comes first, so the panels tidy up, and the list below is read, with the library in its
// final state.
void MainWndController::doSomethingAfterSave(bool clear)
{
    // The user asked for it on the save sheet: no second question.
    if (clear && mLibViewCtl)
        mLibViewCtl->clearLibrary();
    if (mEditPanel)
        mEditPanel->somethingAfterSave();
    if (mArtworkViewCtl)
        mArtworkViewCtl->somethingAfterSave();
    for (const OrvaAudioFilePtr &file : shownItems())
        file->setRenameTokenStr(QString());
}

void MainWndController::restoreDown()
{
    OrvaAudioFilePtr file = selectedItem();
    if (!file)
        return;
    restoreFile(file);
    // Fills the panels from the restored item. If they kept the old text, the next
    // serializeEditPanelToItem() would write the dropped edits straight back into the file.
    flushEditPanelWithItem(file);
}

void MainWndController::restoreFile(const OrvaAudioFilePtr &file)
{
    // A file read again from disk has nothing left to save; one that cannot be
    // read keeps its edits and its status.
    if (!file->restoreFromLocal())
        return;
    // Reached only after a successful read. A status other than modified is left as it is.
    file->setEncodingChanged(false);
    if (file->status() == OrvaAudioFile::StatusModified)
        file->setStatus(OrvaAudioFile::StatusSaved);
}

void MainWndController::restoreAllDown()
{
    const int answer = Alert::ask(L10n::text("Warnning!"), L10n::text("RestoreAllTip"),
                                  {L10n::text("Confirm"), L10n::text("Cancel")}, mWindow);
    if (answer != 0)
        return;
    const OrvaAudioFileList files = shownItems();  // restoring may notify the library
    for (const OrvaAudioFilePtr &file : files)
        restoreFile(file);
    // The panels still hold the selected file's old contents, which the next change of selection
    // would write back over the restored item.
    flushEditPanelWithItem(selectedItem());
    if (mLibViewCtl)
        mLibViewCtl->reloadData();
}

void MainWndController::renameDown()
{
    // Uses the same test as quitting, so unsaved work in any file of the library brings up the
    // question, even when the selected file is unchanged or the edited one is hidden by a keyword.
    if (!appShouldTerminate()) {
        const int answer =
            Alert::ask(L10n::text("Alert"),
                       L10n::text("Do you want to save changes before rename? if not, the changes will be discarded "
                                  "after rename operation!"),
                       {L10n::text("Save Changes"), L10n::text("Discard"), L10n::text("Cancel")}, mWindow);
        if (answer == 0) {
            // Starts the save and ends here, without waiting to rename afterwards. The user gives
            // the rename command again once the files are saved.
            saveToFileDown();
            return;
        }
        if (answer != 1)
            return;
    }
    // Made on first use and kept for later calls, so the home folder is handed over just once. The
    // destructor deletes it first, to stop a run still going.
    if (!mRenameWndCtl) {
        mRenameWndCtl = new KQRenameWndCtl(this);
        mRenameWndCtl->setMainCtl(this);
        if (mSeams.realHomeDirectory)
            mRenameWndCtl->setRealHomeDirectory(mSeams.realHomeDirectory);
        mRenameWndCtl->window();
    }
    // The menu command is enabled without a selection too; in that case no sheet appears.
    if (OrvaAudioFilePtr file = selectedItem()) {
        mRenameWndCtl->flushWithAudioItem(file);
        mRenameWndCtl->presentAsSheet();
    }
}

void MainWndController::filenameToTagDown()
{
    if (!mFilenameToTagWndCtl) {
        mFilenameToTagWndCtl = new KQFilenameToTagWndCtl(this);
        mFilenameToTagWndCtl->setMainCtl(this);
    }
    const OrvaAudioFilePtr file = selectedItem();
    if (!file)
        return;
    mFilenameToTagWndCtl->window();
    // The name has to be set before reloadData(), so that the window shows the present file and
    // not the one from its last use.
    mFilenameToTagWndCtl->setStrFileName(EditorRules::fileNameWithoutExtension(file->fileName()));
    mFilenameToTagWndCtl->reloadData();
    mFilenameToTagWndCtl->showWindow();
}

void MainWndController::showFileInfo()
{
    if (!mSummaryWndCtl)
        mSummaryWndCtl = new KQSummaryWndCtl(mWindow);
    OrvaAudioFilePtr file = selectedItem();
    if (!file)
        return;
    // Filled before it is shown, because flushEditPanelWithItem() passes over the window while it
    // is hidden. From then on, a change of selection keeps it up to date.
    mSummaryWndCtl->summaryViewCtl()->flushWithAudioItem(file);
    mSummaryWndCtl->showWindow();
}

void MainWndController::previousDown()
{
    if (mLibViewCtl)
        mLibViewCtl->selectPrevFile();
}

void MainWndController::nextDown()
{
    if (mLibViewCtl)
        mLibViewCtl->selectNextFile();
}

void MainWndController::clearLibraryDown()
{
    if (mLibViewCtl)
        mLibViewCtl->clearLibraryDown();
}

void MainWndController::downloadFromInternet() { startDownloadWithIsAll(false); }

void MainWndController::downloadAllDown() { startDownloadWithIsAll(true); }

// Both download commands end here and differ only in the flag. The controller is missing before
// start-up has finished and once the destructor has deleted it, and the command then does nothing.
void MainWndController::startDownloadWithIsAll(bool isAll)
{
    if (mBatchDownloadCtl)
        mBatchDownloadCtl->startDownloadWithIsAll(isAll);
}

bool MainWndController::bDownloadCanceled() const
{
    return mBatchDownloadCtl && mBatchDownloadCtl->bDownloadCanceled();
}

void MainWndController::amazonOnlineDown() { amazonDown(); }

void MainWndController::amazonDown()
{
    if (!mAmazonSearchWndCtl) {
        mAmazonSearchWndCtl = new KQAmazonSearchWndCtl(this);
        mAmazonSearchWndCtl->setMainCtl(this);
    }
    mAmazonSearchWndCtl->showWindow();
    // The selection may be null here, as both the toolbar item and the menu command are enabled by
    // the library count alone.
    mAmazonSearchWndCtl->searchWithAudio(selectedItem());
}

void MainWndController::amazonPrevDown()
{
    // The selection has to move first, because the search below reads it again through
    // selectedItem(). Moving it also runs libraryDidSelectObj(), so edits in the panels are
    // written to the file being left.
    previousDown();
    if (mAmazonSearchWndCtl)
        mAmazonSearchWndCtl->searchWithAudio(selectedItem());
}

void MainWndController::amazonNextDown()
{
    nextDown();
    if (mAmazonSearchWndCtl)
        mAmazonSearchWndCtl->searchWithAudio(selectedItem());
}

// The cancel notice does not say which run it is meant for, so the flag is set on every controller
// that can have one going. The rename controller may not exist yet, as it is made on first use.
void MainWndController::loadingPrgCanceled()
{
    if (mBatchDownloadCtl)
        mBatchDownloadCtl->setBDownloadCanceled(true);
    if (mLibViewCtl)
        mLibViewCtl->setBLoadCanceled(true);
    if (mConfirmWndCtl)
        mConfirmWndCtl->setBSaveCanceled(true);
    if (mRenameWndCtl)
        mRenameWndCtl->setBRenameCanceled(true);
}

// --- split view -----------------------------------------------------------------

int MainWndController::splitViewConstrainMaxCoordinate() const { return int(mWindow->width() / 2.5); }

bool MainWndController::splitViewShouldAdjustSizeOfSubview() const
{
    // Both panes have to be roomy: 340 and 760 pass, while 230 and 870 fail because of the
    // library's width. The same two limits are used on the old sizes in
    // splitViewResizeSubviewsWithOldSize().
    return mLeftView->width() >= 240 && mRightView->width() >= 570;
}

// The width of the left pane, which is where the divider begins; 0 if the splitter has no panes.
int MainWndController::dividerPosition() const
{
    const QList<int> s = mSplitView->sizes();
    return s.isEmpty() ? 0 : s.first();
}

void MainWndController::setDividerPosition(int x)
{
    // The upper limit follows the present window width, so the same x can end up elsewhere after a
    // resize: it is 440 at a width of 1100 but 320 at 800.
    SplitDivider::place(mSplitView, mLeftView, x, splitViewConstrainMinCoordinate(), splitViewConstrainMaxCoordinate());
}

void MainWndController::splitViewResizeSubviewsWithOldSize(const QList<int> &oldSizes)
{
    // A wider window gives the library its share of the extra width, so file
    // names that were cut off show. A narrower one shrinks both panes while
    // they are roomy; otherwise the library keeps its width and the panels
    // take the change. The limits apply either way.
    setDividerPosition(
        SplitDivider::afterResize(oldSizes, mSplitView->sizes(), [](const QList<int> &old, int oldTotal, int total) {
            // True lets both panes share the change. Going from 1100 to 1000 with old sizes 340
            // and 760 gives true; with 230 and 870 it gives false and the library keeps its width.
            // Reading both entries needs the two panes added in buildWindow().
            return total > oldTotal || (old.at(0) >= 240 && old.at(1) >= 570);
        }));
}

// --- encoding ---------------------------------------------------------------------

QMenu *MainWndController::prepareEncodingMenu()
{
    // The encoding controller exists only between awakeFromNib() and the destructor; outside that
    // time the caller gets null instead of a menu.
    return mEncodingMenuCtl ? mEncodingMenuCtl->prepareEncodingMenu() : nullptr;
}

// This and the calls below pass straight on to the encoding controller, which keeps the state of
// the encoding choice. Each does nothing while that controller is missing.
void MainWndController::flushEditPanelWithEncodeChange()
{
    if (mEncodingMenuCtl)
        mEncodingMenuCtl->flushEditPanelWithEncodeChange();
}

void MainWndController::selectEncodingDown()
{
    if (mEncodingMenuCtl)
        mEncodingMenuCtl->selectEncodingDown();
}

void MainWndController::ecodingMenuItemDown(QAction *item)
{
    if (mEncodingMenuCtl)
        mEncodingMenuCtl->ecodingMenuItemDown(item);
}

void MainWndController::ResetEncodingDown()
{
    if (mEncodingMenuCtl)
        mEncodingMenuCtl->ResetEncodingDown();
}

void MainWndController::confirmEncoding()
{
    if (mEncodingMenuCtl)
        mEncodingMenuCtl->confirmEncoding();
}
