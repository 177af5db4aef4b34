#include "rename/KQRenameWndCtl.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>

#include "editing/KQConfirmExportWndCtl.h"  // SaveFileOps::isWritablePath
#include "library/KQLibraryViewController.h"
#include "library/KQLoadingWndCtl.h"
#include "library/KQMainWndHub.h"
#include "platform/Alert.h"
#include "platform/Desktop.h"
#include "platform/FilePanel.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/SerialQueue.h"
#include "prefs/KQTrustedPathViewCtl.h"
#include "rename/KQRenameViewCtl.h"
#include "rename/RenameFileOps.h"
#include "rename/RenameKeys.h"
#include "rename/RenameNaming.h"
#include "rename/RenameTokenEngine.h"
#include "support/GlobalFun.h"

struct KQRenameWndCtl::RunSettings {
    quint64 runId = 0;
    QList<OrvaAudioFilePtr> items;
    QString pattern;
    QString outputFolder;  // empty: every file stays in its own folder
    double pauseSeconds = RenameKeys::kRenamePauseDefault;
    KQMainWndHub *hub = nullptr;
};

namespace {
// Small sheets of the hub: the sheet's own answers go over it, else over the
// main window.
QWidget *alertParent(QDialog *sheet, KQMainWndHub *hub)
{
    if (sheet && sheet->isVisible())
        return sheet;
    return hub ? hub->window() : nullptr;
}

const char *routeName(RenameFileOps::Route route)
{
    switch (route) {
    case RenameFileOps::Route::Renamed: return "renamed";
    case RenameFileOps::Route::Linked: return "linked";
    case RenameFileOps::Route::Copied: return "copied";
    case RenameFileOps::Route::None: break;
    }
    return "none";
}
}  // namespace

KQRenameWndCtl::KQRenameWndCtl(QObject *parent) : QObject(parent) { }

KQRenameWndCtl::~KQRenameWndCtl()
{
    // A run still going stops before its next file; the queue waits for it
    // while serving what it posts to the main thread.
    mShuttingDown.store(true);
    setBRenameCanceled(true);
    myQueue.reset();
    delete mWindow.data();
}

KQMainWndHub *KQRenameWndCtl::mainCtl() const { return mMainCtl ? mMainCtl : sharedMainWndController(); }

SerialQueue *KQRenameWndCtl::dispatchQueue()
{
    if (!myQueue)
        myQueue = std::make_unique<SerialQueue>(QStringLiteral("bgRename"));
    return myQueue.get();
}

QDialog *KQRenameWndCtl::window()
{
    if (!mWindow)
        loadWindow();
    return mWindow;
}

QString KQRenameWndCtl::defaultOutputFolder() const
{
    return RenameKeys::defaultOutputFolder(mRealHome ? mRealHome() : GlobalFun::RealHomeDirectory());
}

void KQRenameWndCtl::loadWindow()
{
    KQMainWndHub *hub = mainCtl();
    auto *dlg = new QDialog(hub ? hub->window() : nullptr);
    dlg->setObjectName(QStringLiteral("KQRenameWndCtl"));
    dlg->setWindowFlag(Qt::Sheet);
    dlg->setWindowModality(Qt::WindowModal);
    dlg->setWindowTitle(L10n::text("rename_window_title"));
    mWindow = dlg;

    _lblTitle = new QLabel(dlg);
    _lblTitle->setObjectName(QStringLiteral("lblTitle"));
    _lblTitle->setTextFormat(Qt::PlainText);
    _lblTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // a long name must not widen the sheet
    QFont titleFont = _lblTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    _lblTitle->setFont(titleFont);
    _btnPrev = new QPushButton(L10n::text("rename_previous"), dlg);
    _btnPrev->setObjectName(QStringLiteral("btnPrev"));
    _btnPrev->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    _btnPrev->setToolTip(L10n::text("rename_previous_tip"));
    _btnNext = new QPushButton(L10n::text("rename_next"), dlg);
    _btnNext->setObjectName(QStringLiteral("btnNext"));
    _btnNext->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    _btnNext->setToolTip(L10n::text("rename_next_tip"));
    for (QPushButton *b : {_btnPrev, _btnNext})
        b->setAutoDefault(false);

    _editorView = new QWidget(dlg);
    _editorView->setObjectName(QStringLiteral("editorView"));
    _renameViewCtl = new KQRenameViewCtl(_editorView);
    _renameViewCtl->setMainCtl(hub);
    // Here only the sheet's own choice of files counts.
    _renameViewCtl->chkEnabled()->hide();
    _renameViewCtl->chkApplyall()->hide();
    auto *editorLayout = new QVBoxLayout(_editorView);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->addWidget(_renameViewCtl);

    mRadioInPlace = new QRadioButton(L10n::text("rename_in_place"), dlg);
    mRadioInPlace->setObjectName(QStringLiteral("radioInPlace"));
    mRadioOutput = new QRadioButton(L10n::text("rename_to_folder"), dlg);
    mRadioOutput->setObjectName(QStringLiteral("radioOutput"));
    _mtrixOption = new QButtonGroup(dlg);
    _mtrixOption->addButton(mRadioInPlace, 0);
    _mtrixOption->addButton(mRadioOutput, 1);
    _lblOutput = new QLineEdit(dlg);
    _lblOutput->setObjectName(QStringLiteral("lblOutput"));
    _btnBrowser = new QPushButton(L10n::text("rename_browse"), dlg);
    _btnBrowser->setObjectName(QStringLiteral("btnBrowser"));
    _btnBrowser->setAutoDefault(false);
    _chkApplyAll = new QCheckBox(L10n::text("rename_apply_all"), dlg);
    _chkApplyAll->setObjectName(QStringLiteral("chkApplyAll"));

    _bottomView = new QFrame(dlg);
    _bottomView->setObjectName(QStringLiteral("bottomView"));
    auto *border = new QFrame(_bottomView);
    border->setFrameShape(QFrame::HLine);
    border->setFrameShadow(QFrame::Sunken);
    mBtnCancel = new QPushButton(L10n::text("Cancel"), _bottomView);
    mBtnCancel->setObjectName(QStringLiteral("btnCancel"));
    mBtnCancel->setAutoDefault(false);
    mBtnRename = new QPushButton(L10n::text("rename_start"), _bottomView);
    mBtnRename->setObjectName(QStringLiteral("btnRename"));
    mBtnRename->setDefault(true);
    auto *bottomButtons = new QHBoxLayout;
    bottomButtons->addWidget(_chkApplyAll);
    bottomButtons->addStretch(1);
    bottomButtons->addWidget(mBtnCancel);
    bottomButtons->addWidget(mBtnRename);
    auto *bottomLayout = new QVBoxLayout(_bottomView);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(border);
    bottomLayout->addLayout(bottomButtons);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(_lblTitle, 1);
    titleRow->addWidget(_btnPrev);
    titleRow->addWidget(_btnNext);
    auto *outputRow = new QHBoxLayout;
    outputRow->addWidget(mRadioOutput);
    outputRow->addWidget(_lblOutput, 1);
    outputRow->addWidget(_btnBrowser);
    auto *layout = new QVBoxLayout(dlg);
    layout->addLayout(titleRow);
    layout->addSpacing(4);
    layout->addWidget(_editorView, 1);
    layout->addSpacing(6);
    layout->addWidget(mRadioInPlace);
    layout->addLayout(outputRow);
    layout->addSpacing(6);
    layout->addWidget(_bottomView);
    // Wide enough for the palette on two lines, as tall as the contents need
    // at that width. The token fields wrap, so the layout's own minimum (taken
    // at a very small width) would make the sheet far too tall.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    dlg->setMinimumSize(520, layout->totalHeightForWidth(520));
    dlg->resize(640, layout->totalHeightForWidth(640));

    connect(_btnPrev, &QPushButton::clicked, this, &KQRenameWndCtl::prevDown);
    connect(_btnNext, &QPushButton::clicked, this, &KQRenameWndCtl::nextDown);
    connect(_mtrixOption, &QButtonGroup::idClicked, this, [this](int) { mtrixOutPathDown(); });
    connect(_btnBrowser, &QPushButton::clicked, this, &KQRenameWndCtl::browseDown);
    connect(mBtnRename, &QPushButton::clicked, this, &KQRenameWndCtl::renameDown);
    connect(mBtnCancel, &QPushButton::clicked, this, &KQRenameWndCtl::cancelDown);
    connect(_lblOutput, &QLineEdit::textChanged, this, [this] { syncPanelDestination(); });
    // Escape and the window's close button end the sheet like Cancel.
    connect(dlg, &QDialog::rejected, this, [this] {
        if (mWindow && !mWindow->isVisible())
            saveDefaultsInfo();
    });

    // 1-2. The stored choice and folder.
    Preferences &prefs = Preferences::shared();
    const int tag = prefs.contains(RenameKeys::kDefaultRenamePathOption)
                        ? prefs.intValue(RenameKeys::kDefaultRenamePathOption)
                        : RenameKeys::kDefaultRenamePathOptionDefault;
    (tag == 0 ? mRadioInPlace : mRadioOutput)->setChecked(true);
    const QString stored = prefs.stringValue(RenameKeys::kDefaultRenameOutputPath);
    _lblOutput->setText(!stored.isEmpty() && checkFolderAvalable(stored, false) ? stored : defaultOutputFolder());

    // 4-5. Renaming in place needs a folder that may be written.
    const bool inPlace = _mtrixOption->checkedId() == 0;
    if (inPlace && !selectedFolderWritable())
        mRadioOutput->setChecked(true);
    const bool toFolder = _mtrixOption->checkedId() == 1;
    _lblOutput->setEnabled(toFolder);
    _btnBrowser->setEnabled(toFolder);
    syncPanelDestination();
}

QString KQRenameWndCtl::folderOfSelectedFile() const
{
    KQMainWndHub *hub = mainCtl();
    OrvaAudioFilePtr file = hub && hub->libViewCtl() ? hub->libViewCtl()->selectedItem() : nullptr;
    if (!file && _renameViewCtl)
        file = _renameViewCtl->audioFile();
    return file ? QFileInfo(file->filePath()).absolutePath() : QString();
}

bool KQRenameWndCtl::selectedFolderWritable() const
{
    const QString folder = folderOfSelectedFile();
    return folder.isEmpty() || SaveFileOps::isWritablePath(folder);
}

void KQRenameWndCtl::syncPanelDestination()
{
    if (!_renameViewCtl || !_mtrixOption)
        return;
    _renameViewCtl->setDestinationFolder(_mtrixOption->checkedId() == 1 ? _lblOutput->text() : QString());
}

void KQRenameWndCtl::flushWithAudioItem(const OrvaAudioFilePtr &file)
{
    window();
    _renameViewCtl->flushWithAudioItem(file);
    _lblTitle->setText(file ? file->fileName() : QString());
    _lblTitle->setToolTip(file ? file->filePath() : QString());
    KQMainWndHub *hub = mainCtl();
    const bool several = hub && hub->libViewCtl() && hub->libViewCtl()->aryItems().size() > 1;
    _btnPrev->setEnabled(several);
    _btnNext->setEnabled(several);
    syncPanelDestination();
}

void KQRenameWndCtl::presentAsSheet()
{
    window();
    // As when the sheet was first loaded: renaming in place is offered only
    // where the current file's folder may be written.
    if (_mtrixOption->checkedId() == 0 && !selectedFolderWritable()) {
        mRadioOutput->setChecked(true);
        _lblOutput->setEnabled(true);
        _btnBrowser->setEnabled(true);
        syncPanelDestination();
    }
    mWindow->open();
    _renameViewCtl->tokenField()->setFocus(Qt::OtherFocusReason);
}

void KQRenameWndCtl::prevDown()
{
    KQMainWndHub *hub = mainCtl();
    if (!hub)
        return;
    hub->previousDown();
    if (hub->libViewCtl())
        if (OrvaAudioFilePtr file = hub->libViewCtl()->selectedItem())
            flushWithAudioItem(file);
}

void KQRenameWndCtl::nextDown()
{
    KQMainWndHub *hub = mainCtl();
    if (!hub)
        return;
    hub->nextDown();
    if (hub->libViewCtl())
        if (OrvaAudioFilePtr file = hub->libViewCtl()->selectedItem())
            flushWithAudioItem(file);
}

void KQRenameWndCtl::selectOutputLater()
{
    QTimer::singleShot(100, this, [this] {
        if (!mWindow)
            return;
        mRadioOutput->setChecked(true);
        _lblOutput->setEnabled(true);
        _btnBrowser->setEnabled(true);
        syncPanelDestination();
    });
}

void KQRenameWndCtl::mtrixOutPathDown()
{
    window();
    if (_mtrixOption->checkedId() == 1) {
        _lblOutput->setEnabled(true);
        _btnBrowser->setEnabled(true);
        syncPanelDestination();
        return;
    }
    _lblOutput->setEnabled(false);
    _btnBrowser->setEnabled(false);
    syncPanelDestination();
    if (selectedFolderWritable())
        return;

    AlertRequest request;
    request.title = QStringLiteral("Alert");
    request.message = QStringLiteral(
        "Permission denied to rename the file! Click Authorize to show the folder selection dialog and authorize the "
        "app the rename current file!");
    request.buttons = {L10n::text("Authorize"), L10n::text("Cancel")};
    request.parent = alertParent(mWindow, mainCtl());
    if (Alert::run(request).button != 0) {
        selectOutputLater();
        return;
    }
    const QString folder = folderOfSelectedFile();
    FilePanelRequest chooser;
    chooser.chooseFiles = false;
    chooser.chooseFolders = true;
    chooser.multiple = false;
    chooser.directory = folder;
    chooser.prompt = L10n::text("Authorize");
    chooser.parent = mWindow;
    const QStringList picked = FilePanel::run(chooser);
    if (picked.isEmpty()) {
        selectOutputLater();
        return;
    }
    if (KQTrustedPathViewCtl *trusted = KQTrustedPathViewCtl::sharedInstance())
        trusted->addToBookmarkWithURL(QUrl::fromLocalFile(picked.first()));
    flushWithAudioItem(_renameViewCtl->audioFile());
    // A grant changes no permission on this system: a folder that still
    // cannot be written would fail every file of the run, so say so now.
    if (!selectedFolderWritable()) {
        AlertRequest denied;
        denied.title = L10n::text("NotWritablePath");
        denied.message = folder;
        denied.buttons = {L10n::text("OK")};
        denied.parent = alertParent(mWindow, mainCtl());
        Alert::run(denied);
        selectOutputLater();
    }
}

void KQRenameWndCtl::browseDown()
{
    window();
    const QString chosen = FilePanel::chooseFolder(L10n::text("rename_browse_title"), _lblOutput->text());
    if (chosen.isEmpty() || !checkFolderAvalable(chosen, true))
        return;
    GlobalFun::MakeSureFolderExsist(chosen);
    _lblOutput->setText(chosen);
}

bool KQRenameWndCtl::checkFolderAvalable(const QString &path, bool alert)
{
    if (!path.isEmpty() && QFileInfo(path).isDir() && SaveFileOps::isWritablePath(path))
        return true;
    if (alert) {
        AlertRequest r;
        r.title = L10n::text("NotWritablePath");
        r.buttons = {L10n::text("OK")};
        r.parent = alertParent(mWindow, mainCtl());
        Alert::run(r);
    }
    return false;
}

void KQRenameWndCtl::saveDefaultsInfo()
{
    window();
    Preferences &prefs = Preferences::shared();
    prefs.setValue(RenameKeys::kDefaultRenamePathOption, _mtrixOption->checkedId() == 0 ? 0 : 1);
    prefs.setValue(RenameKeys::kDefaultRenameOutputPath, _lblOutput->text());
    prefs.flush();
}

void KQRenameWndCtl::cancelDown()
{
    if (mWindow)
        mWindow->hide();
    saveDefaultsInfo();
}

void KQRenameWndCtl::renameDown()
{
    window();
    const bool toFolder = _mtrixOption->checkedId() == 1;
    if (toFolder && !checkFolderAvalable(_lblOutput->text(), true))
        return;
    const QString outputFolder = toFolder ? _lblOutput->text() : QString();
    const QString pattern = _renameViewCtl->tokenField()->stringValue();
    if (pattern.isEmpty())
        return;
    cancelDown();

    KQMainWndHub *hub = mainCtl();
    if (hub && hub->loadWndCtl())
        hub->loadWndCtl()->startLoading(L10n::text("Renaming"), hub->window());

    RunSettings run;
    run.runId = ++mRunsStarted;
    run.pattern = pattern;
    run.outputFolder = outputFolder;
    run.hub = hub;
    if (_chkApplyAll->isChecked()) {
        const OrvaAudioFileList *shown = hub && hub->libViewCtl() ? hub->libViewCtl()->filteredItems() : nullptr;
        if (shown)
            run.items = *shown;
    } else if (OrvaAudioFilePtr file = _renameViewCtl->audioFile()) {
        run.items = {file};
    }
    Preferences &prefs = Preferences::shared();
    if (prefs.contains(RenameKeys::kRenamePauseSeconds))
        run.pauseSeconds = prefs.value(RenameKeys::kRenamePauseSeconds).toDouble();
    mRunsActive.fetch_add(1);
    dispatchQueue()->async([this, run] { bgRename(run); });
}

void KQRenameWndCtl::setBRenameCanceled(bool canceled)
{
    if (!canceled)
        return;  // each run starts uncancelled
    mCanceledUpTo.store(mRunsStarted);
    std::lock_guard lock(mPauseMutex);
    mPauseWake.notify_all();
}

bool KQRenameWndCtl::runCanceled(quint64 runId) const { return mCanceledUpTo.load() >= runId; }

void KQRenameWndCtl::pauseAfterFile(quint64 runId, double seconds)
{
    if (seconds <= 0)
        return;
    std::unique_lock lock(mPauseMutex);
    mPauseWake.wait_for(lock, std::chrono::duration<double>(seconds), [this, runId] { return runCanceled(runId); });
}

// ---------------------------------------------------------------------------
// The worker ("bgRename")

void KQRenameWndCtl::bgRename(const RunSettings &run)
{
    const qsizetype count = run.items.size();
    QString lastDestination;
    // Files that kept their names because the move failed: told at the end.
    QList<std::pair<QString, QString>> failures;  // path, reason
    int failed = 0;
    QPointer<KQRenameWndCtl> self(this);
    auto alive = [self] { return self && !self->mShuttingDown.load(); };

    for (qsizetype i = 0; i < count; ++i) {
        if (runCanceled(run.runId)) {
            KQLog(QStringLiteral("rename canceled: %1 of %2 files left as they were").arg(count - i).arg(count));
            break;
        }
        const OrvaAudioFilePtr &file = run.items.at(i);
        const QString oldPath = file->filePath();
        const QString built = RenameTokenEngine::getDestNameWithTokenString(run.pattern, file);
        const RenameNaming::Plan plan = RenameNaming::planRename(built, oldPath, run.outputFolder);
        QString movedTo;

        switch (plan.outcome) {
        case RenameNaming::Plan::SkipSame: KQLog(QStringLiteral("重命名，名字相同，直接跳过")); break;
        case RenameNaming::Plan::SkipEmpty:
            KQLog(QStringLiteral("rename skipped, the pattern gives %1 no name").arg(oldPath));
            break;
        case RenameNaming::Plan::SkipUnusable:
            KQLog(QStringLiteral("rename skipped, the pattern gives %1 the name \"%2\"").arg(oldPath, built));
            break;
        case RenameNaming::Plan::Rename: {
            const QString extension = QFileInfo(oldPath).suffix();
            const int maxBytes = RenameNaming::nameMax(plan.folder);
            QString dest = plan.folder + QLatin1Char('/') + plan.name;
            KQLog(QStringLiteral("destPath:%1").arg(dest));
            RenameFileOps::MoveResult moved;
            QString target;
            // A name taken between the choice and the move is chosen again.
            for (int attempt = 0; attempt < 5; ++attempt) {
                target = GlobalFun::makeSureFullPathIdentical(dest, extension);
                if (RenameNaming::nameBytes(QFileInfo(target).fileName()) > maxBytes) {
                    // The counter would not fit: make room for it.
                    dest = plan.folder + QLatin1Char('/')
                           + RenameNaming::shortenName(plan.name, extension, maxBytes - RenameNaming::kCounterRoom);
                    target = GlobalFun::makeSureFullPathIdentical(dest, extension);
                }
                moved = RenameFileOps::moveFile(oldPath, target);
                if (moved.moved || !moved.targetTaken)
                    break;
            }
            if (!moved.moved) {
                KQLog(QStringLiteral("copy audio file error : %1").arg(moved.error));
                if (++failed <= kFailuresNamed)
                    failures.append({oldPath, moved.error});
                break;
            }
            if (!moved.removed)
                KQLog(QStringLiteral("remove audio file while rename error : %1").arg(moved.removeError));
            KQLog(QStringLiteral("%1 %2 -> %3").arg(QLatin1String(routeName(moved.route)), oldPath, target));
            lastDestination = plan.folder;
            movedTo = target;
            break;
        }
        }

        // The library's table reads the file objects on the main thread, so a
        // renamed one changes there, in the same visit as its progress. The
        // worker does not wait: the next file is another object, and the
        // sheet repaints once for all the visits that queue up meanwhile.
        const double fraction = double(i + 1) / double(count);
        MainThread::post([alive, file, movedTo, fraction, hub = run.hub] {
            if (!alive())
                return;
            if (!movedTo.isEmpty()) {
                file->setFilePath(movedTo);
                // Read again from the new place; unsaved edits go, as the
                // user was told before the sheet opened.
                if (file->restoreFromLocal()) {
                    file->setEncodingChanged(false);
                    if (file->status() == OrvaAudioFile::StatusModified)
                        file->setStatus(OrvaAudioFile::StatusSaved);
                }
                if (hub && hub->libViewCtl())
                    hub->libViewCtl()->audioStatusChanged(file.get());
            }
            if (hub && hub->loadWndCtl())
                hub->loadWndCtl()->updateProgress(fraction, L10n::text("Renaming %@").arg(file->fileName()));
        });
        pauseAfterFile(run.runId, run.pauseSeconds);
    }

    // Waiting here keeps a run queued behind this one from reading a file
    // object before its new path is in.
    MainThread::postAndWait([alive, self, lastDestination, failures, failed] {
        if (alive())
            self->finishRun(lastDestination, failures, failed);
    });
}

void KQRenameWndCtl::finishRun(const QString &lastDestination, const QList<std::pair<QString, QString>> &failures,
                               int failed)
{
    KQMainWndHub *hub = mainCtl();
    // A run queued behind this one keeps the sheet up.
    const bool last = mRunsActive.fetch_sub(1) == 1;
    if (last && hub && hub->loadWndCtl())
        hub->loadWndCtl()->endLoading();
    if (!lastDestination.isEmpty())
        Desktop::openFolder(lastDestination);
    // The panels may show a file that was read again: show what it holds now.
    if (hub && hub->libViewCtl())
        hub->flushEditPanelWithItem(hub->libViewCtl()->selectedItem());
    if (failed > 0) {
        // Otherwise a file that kept its name looks like one the pattern left alone.
        QStringList lines;
        for (const auto &[path, reason] : failures)
            lines << L10n::text("rename_failed_line").arg(QDir::toNativeSeparators(path), reason);
        if (failed > failures.size())
            lines << L10n::text("rename_failed_more").arg(failed - failures.size());
        AlertRequest request;
        request.title = L10n::text("rename_failed_title").arg(failed);
        request.message = lines.join(QLatin1Char('\n'));
        request.style = AlertRequest::Warning;
        request.parent = hub ? hub->window() : nullptr;
        Alert::run(request);
    }
    emit renameRunFinished();
}
