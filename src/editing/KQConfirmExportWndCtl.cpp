#include "editing/KQConfirmExportWndCtl.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

#include "editing/EditorRules.h"
#include "editing/KQSummaryViewController.h"
#include "editing/KQSummaryWndCtl.h"
#include "editing/SaveKeys.h"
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
#include "platform/TextEncodings.h"
#include "support/GlobalFun.h"

// ---------------------------------------------------------------------------
// File operations

bool SaveFileOps::isWritablePath(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    return ::access(native.constData(), W_OK) == 0;
}

bool SaveFileOps::isSameFile(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// ---------------------------------------------------------------------------
// The sheet

struct KQConfirmExportWndCtl::RunSettings {
    QList<OrvaAudioFilePtr> items;
    bool saveAll = false;
    bool clearAfter = false;
    QString outPath;
    QString encoding;
    bool stripAPE = true;
    bool stripID3V1 = true;
    double pauseSeconds = SaveKeys::kSavePauseDefault;
};

namespace {
QString namesParagraph(const QString &heading, const QStringList &names)
{
    if (names.isEmpty())
        return {};
    QString text = heading;
    for (qsizetype i = 0; i < names.size() && i < 4; ++i)
        text += QStringLiteral("%1\n").arg(names.at(i));
    if (names.size() > 4)
        text += QStringLiteral("\n...\n");
    return text;
}

QString lastComponent(const QString &path) { return QFileInfo(path).fileName(); }

QString extensionOf(const QString &path) { return QFileInfo(path).suffix(); }

// The summary panel shows the size and dates on disk: show them again after
// the file it shows was written.
void refreshSummaryIfShowing(KQMainWndHub *hub, const OrvaAudioFilePtr &item)
{
    KQSummaryWndCtl *summary = hub ? hub->summaryWndCtl() : nullptr;
    KQSummaryViewController *panel = summary ? summary->summaryViewCtl() : nullptr;
    if (panel && panel->audioFile() == item)
        panel->flushWithAudioItem(item);
}
}  // namespace

KQConfirmExportWndCtl::KQConfirmExportWndCtl(QObject *parent) : QObject(parent) {}

KQConfirmExportWndCtl::~KQConfirmExportWndCtl()
{
    // A run still going on stops before its next file; it may be waiting for
    // the main thread, so keep serving that until it is out.
    mSaveCanceled.store(true);
    if (mWorker.joinable()) {
        while (!mWorkerDone.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        mWorker.join();
    }
    delete mWindow.data();
}

QDialog *KQConfirmExportWndCtl::window()
{
    if (!mWindow)
        loadWindow();
    return mWindow;
}

void KQConfirmExportWndCtl::loadWindow()
{
    QWidget *parent = mMainCtl ? mMainCtl->window() : nullptr;
    auto *dlg = new QDialog(parent);
    dlg->setObjectName(QStringLiteral("KQConfirmExportWndCtl"));
    dlg->setWindowModality(Qt::WindowModal);
    mWindow = dlg;

    mLblTopTip = new QLabel(dlg);
    mRadioInPlace = new QRadioButton(L10n::text("SaveSheetInPlace"), dlg);
    mRadioOutput = new QRadioButton(L10n::text("SaveSheetToFolder"), dlg);
    mMtrixOption = new QButtonGroup(dlg);
    mMtrixOption->addButton(mRadioInPlace, 0);
    mMtrixOption->addButton(mRadioOutput, 1);
    mLblOutput = new QLineEdit(dlg);
    mBtnBrowser = new QPushButton(L10n::text("SaveSheetBrowse"), dlg);
    mChkClear = new QCheckBox(L10n::text("SaveSheetClearLibrary"), dlg);
    mBtnCancel = new QPushButton(L10n::text("SaveSheetCancel"), dlg);
    mBtnSave = new QPushButton(L10n::text("SaveSheetSave"), dlg);
    mBtnSave->setDefault(true);

    // The field is as wide as the folder's path, up to a sensible width; a
    // longer path scrolls in it.
    const auto fitPath = [this](const QString &text) {
        const int textWidth = mLblOutput->fontMetrics().horizontalAdvance(text) + 24;
        mLblOutput->setMinimumWidth(std::clamp(textWidth, 320, 760));
    };
    connect(mLblOutput, &QLineEdit::textChanged, this, fitPath);
    auto *outRow = new QHBoxLayout;
    outRow->addWidget(mLblOutput, 1);
    outRow->addWidget(mBtnBrowser);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(mChkClear);
    buttons->addStretch(1);
    buttons->addWidget(mBtnCancel);
    buttons->addWidget(mBtnSave);
    auto *layout = new QVBoxLayout(dlg);
    layout->addWidget(mLblTopTip);
    layout->addWidget(mRadioInPlace);
    layout->addWidget(mRadioOutput);
    layout->addLayout(outRow);
    layout->addLayout(buttons);

    connect(mMtrixOption, &QButtonGroup::idClicked, this, [this](int) { mtrixOutPathDown(); });
    connect(mBtnBrowser, &QPushButton::clicked, this, &KQConfirmExportWndCtl::browseDown);
    connect(mBtnSave, &QPushButton::clicked, this, &KQConfirmExportWndCtl::saveDown);
    connect(mBtnCancel, &QPushButton::clicked, this, &KQConfirmExportWndCtl::cancelDown);
    // Escape closes the sheet like the cancel button.
    connect(dlg, &QDialog::rejected, this, [this] {
        if (!mRunning.load())
            cancelDown();
    });

    Preferences &prefs = Preferences::shared();
    const QString outKey = QLatin1String(SaveKeys::kDefaultOutPathKey);
    const int tag = prefs.contains(outKey) ? prefs.intValue(outKey) : SaveKeys::kDefaultOutPathDefault;
    (tag == 0 ? mRadioInPlace : mRadioOutput)->setChecked(true);

    const QString stored = prefs.stringValue(QLatin1String(SaveKeys::kDefaultPath));
    const QString folder = checkFolderAvalable(stored, false)
                               ? stored
                               : SaveKeys::defaultOutputFolder(GlobalFun::RealHomeDirectory());
    mLblOutput->setText(folder);
    mStrCurOutPath = folder;
    mtrixOutPathDown();
}

void KQConfirmExportWndCtl::startWithItems(const QList<OrvaAudioFilePtr> &items, bool isSaveall)
{
    if (mRunning.load())
        return;  // one run at a time; the progress sheet blocks the window meanwhile
    QDialog *dlg = window();
    mSavingItmes = items;
    mSaveAll = isSaveall;
    if (isSaveall)
        mLblTopTip->setText(L10n::text("SaveSheetTitleAll").arg(items.size()));
    else
        mLblTopTip->setText(L10n::text("SaveSheetTitleOne").arg(items.isEmpty() ? QString() : items.first()->fileName()));
    mChkClear->setVisible(isSaveall);
    mChkClear->setChecked(false);
    dlg->open();
    // The sheet keeps the focus and default button it had when it was
    // closed; a Cancel button still holding them would take Return as its own.
    if (QAbstractButton *choice = mMtrixOption->checkedButton())
        choice->setFocus(Qt::OtherFocusReason);
    mBtnSave->setDefault(true);
}

void KQConfirmExportWndCtl::mtrixOutPathDown()
{
    window();
    const bool toFolder = mMtrixOption->checkedId() == 1;
    mLblOutput->setEnabled(toFolder);
    mBtnBrowser->setEnabled(toFolder);
    mStrCurOutPath = toFolder ? mLblOutput->text() : QString();
}

void KQConfirmExportWndCtl::browseDown()
{
    window();
    // A free-standing panel, not a sheet: the save sheet itself is up.
    const QString chosen = FilePanel::chooseFolder(L10n::text("SaveSheetBrowse"), mLblOutput->text());
    if (chosen.isEmpty() || !checkFolderAvalable(chosen, true))
        return;
    GlobalFun::MakeSureFolderExsist(chosen);
    mLblOutput->setText(chosen);
}

bool KQConfirmExportWndCtl::checkFolderAvalable(const QString &path, bool alert)
{
    if (path.isEmpty())
        return false;
    // A writable file is no output folder: every copy into it would fail.
    if (SaveFileOps::isWritablePath(path) && QFileInfo(path).isDir())
        return true;
    if (alert) {
        AlertRequest r;
        r.title = L10n::text("NotWritablePath");
        r.buttons = {L10n::text("OK")};
        r.parent = mWindow ? static_cast<QWidget *>(mWindow.data()) : (mMainCtl ? mMainCtl->window() : nullptr);
        Alert::run(r);
    }
    return false;
}

void KQConfirmExportWndCtl::saveDefaultsInfo()
{
    window();
    Preferences &prefs = Preferences::shared();
    prefs.setValue(QLatin1String(SaveKeys::kDefaultOutPathKey), mMtrixOption->checkedId() == 1 ? 1 : 0);
    prefs.setValue(QLatin1String(SaveKeys::kDefaultPath), mLblOutput->text());
    prefs.flush();
}

void KQConfirmExportWndCtl::cancelDown()
{
    if (mWindow)
        mWindow->hide();
    mSaveCanceled.store(true);
    saveDefaultsInfo();
    mSavingItmes.clear();
}

void KQConfirmExportWndCtl::saveDown()
{
    if (mRunning.load())
        return;
    window();
    if (mMtrixOption->checkedId() == 1 && !checkFolderAvalable(mLblOutput->text(), true))
        return;

    mWindow->hide();
    mtrixOutPathDown();
    saveDefaultsInfo();
    mSaveCanceled.store(false);
    if (!mStrCurOutPath.isEmpty())
        GlobalFun::MakeSureFolderExsist(mStrCurOutPath);

    RunSettings settings;
    settings.items = mSavingItmes;
    settings.saveAll = mSaveAll;
    settings.clearAfter = !mChkClear->isHidden() && mChkClear->isChecked();
    settings.outPath = mStrCurOutPath;
    settings.encoding = GlobalFun::gEncoding();
    Preferences &prefs = Preferences::shared();
    auto boolPref = [&prefs](const char *key) {
        const QString k = QLatin1String(key);
        return prefs.contains(k) ? prefs.boolValue(k) : true;
    };
    settings.stripAPE = boolPref(SaveKeys::kStripAPEInMP3);
    settings.stripID3V1 = boolPref(SaveKeys::kStripID3V1InMP3);
    const QString pauseKey = QLatin1String(SaveKeys::kSavePauseSeconds);
    settings.pauseSeconds = prefs.contains(pauseKey) ? prefs.value(pauseKey).toDouble() : SaveKeys::kSavePauseDefault;

    if (mWorker.joinable())
        mWorker.join();  // the previous run has handed over its completion already
    mRunning.store(true);
    mWorkerDone.store(false);
    // The progress sheet goes up before the worker's first post can arrive.
    if (mMainCtl && mMainCtl->loadWndCtl())
        mMainCtl->loadWndCtl()->startLoading(L10n::text("SavingPrgTip"), mMainCtl->window());
    mWorker = std::thread([this, settings] { saveID3AttribInfoThread(settings); });
}

void KQConfirmExportWndCtl::mainSelPopAlertWnd(const QVariantMap &dict)
{
    AlertRequest r;
    r.title = dict.value(QStringLiteral("stip")).toString();
    r.message = dict.value(QStringLiteral("gtip")).toString();
    r.buttons = {L10n::text("Replace"), L10n::text("Stop"), L10n::text("Keep Both Files")};
    r.checkBoxText = L10n::text("Apply all");
    r.checkBoxChecked = false;
    r.style = AlertRequest::Critical;
    r.parent = mMainCtl ? mMainCtl->window() : nullptr;
    const AlertResponse answer = Alert::run(r);
    mIAlertRetValue = (answer.button >= AnswerReplace && answer.button <= AnswerKeepBoth) ? answer.button
                                                                                          : AnswerReplace;
    mBApplyedAll = answer.checkBoxChecked;
}

// ---------------------------------------------------------------------------
// The saving thread

void KQConfirmExportWndCtl::saveID3AttribInfoThread(RunSettings settings)
{
    struct DoneGuard {
        std::atomic<bool> &flag;
        ~DoneGuard() { flag.store(true); }
    } done{mWorkerDone};
    KQMainWndHub *hub = mMainCtl;
    // 1. The apply-to-all values reach every listed item before any file is
    // examined. The hub reads its panels, so this runs on the main thread.
    if (settings.saveAll && hub)
        MainThread::postAndWait([hub] { hub->flushApplyAllAttrib(); });

    // 2. The listed library, for auto-numbering.
    QList<OrvaAudioFilePtr> listed;
    MainThread::postAndWait([this, hub, &listed] {
        if (hub && hub->libViewCtl() && hub->libViewCtl()->filteredItems())
            listed = *hub->libViewCtl()->filteredItems();
        mProgressClock.invalidate();
    });
    mAryLostFiles.clear();
    mAryReadonlyFiles.clear();
    mAryFailedFiles.clear();
    mAryUnchangedFiles.clear();
    mAryNotConvertedFiles.clear();
    mRunEncodingName = TextEncodings::displayNameForId(settings.encoding);
    if (mRunEncodingName.isEmpty())
        mRunEncodingName = settings.encoding;
    mICanceledNum = 0;
    mISavedNum = 0;
    mBApplyedAll = false;

    // Main thread: what the item needs in memory before it is written.
    // UTF-8 is where every run starts: Latin-1 text that is not UTF-8 is
    // simply text, not a failed choice worth a word in the report.
    const bool encodingChosen = settings.encoding != TextEncodings::utf8Id();
    auto prepare = [this, &listed, &settings, encodingChosen](const OrvaAudioFilePtr &item) {
        // The fields the editor shows re-read, by the rule it shows them with.
        const QStringList invalid = item->convertToEncoding(settings.encoding, EditorRules::reencodedFields());
        if (!invalid.isEmpty() && encodingChosen) {
            KQLog(QStringLiteral("not valid %1 text, kept as it is: %2 of %3")
                      .arg(settings.encoding, invalid.join(QStringLiteral(", ")), item->filePath()));
            mAryNotConvertedFiles.append(lastComponent(item->filePath()));
        }
        if (item->bTrackNumAuto()) {
            // A file hidden by the search keyword has no listed position;
            // its track is left as it is rather than numbered from a guess.
            const qsizetype position = listed.indexOf(item);
            if (position >= 0) {
                const QStringList parts = item->track().split(QLatin1Char('/'));
                QString track = QStringLiteral("%1").arg(position + 1, 2, 10, QLatin1Char('0'));
                if (parts.size() > 1 && !parts.at(1).isEmpty())
                    track += QStringLiteral("/%1").arg(parts.at(1));
                item->setTrack(track);
            }
        }
        // Every MP3 written drops the tags the settings ask to drop,
        // whichever way its target is settled below.
        if (auto *mpeg = dynamic_cast<OrvaMpegAudioFile *>(item.get())) {
            mpeg->setStripAPE(settings.stripAPE);
            mpeg->setStripID3V1(settings.stripID3V1);
        }
    };
    // The item whose preparation was done in the previous item's progress
    // step, so that a run of files costs one wait for the main thread per
    // file rather than two.
    qsizetype preparedIndex = -1;

    // Saves in place share one undo journal and its flush, up to 16 files at
    // a time: checked at their turn, written together, their status given
    // once the batch is on disk. With a pause between files, each file is
    // written at its turn.
    OrvaSaveBatch batch;
    const bool batching = settings.pauseSeconds <= 0;
    QList<std::pair<OrvaAudioFilePtr, QString>> held;  // in the batch: item, name
    auto commitHeld = [this, hub, &batch, &held] {
        if (held.isEmpty())
            return;
        QList<OrvaAudioFilePtr> saved;
        for (const OrvaSaveBatch::Result &r : batch.commit()) {
            for (const auto &[item, name] : std::as_const(held)) {
                if (item.get() != r.file)
                    continue;
                if (r.saved) {
                    ++mISavedNum;
                    saved << item;
                } else {
                    KQLog(QStringLiteral("Save audio file failed: %1 (%2)").arg(item->filePath(), r.error));
                    mAryFailedFiles.append(name);
                }
                break;
            }
        }
        held.clear();
        if (!saved.isEmpty())
            MainThread::postAndWait([hub, saved] {
                for (const OrvaAudioFilePtr &item : saved) {
                    item->setStatus(OrvaAudioFile::StatusSaved);
                    item->setEncodingChanged(false);
                    refreshSummaryIfShowing(hub, item);
                }
            });
    };

    const QList<OrvaAudioFilePtr> &items = settings.items;
    const qsizetype count = items.size();
    for (qsizetype i = 0; i < count; ++i) {
        const OrvaAudioFilePtr &item = items.at(i);
        if (mSaveCanceled.load()) {
            commitHeld();  // checked and waiting: written, as the files before them were
            MainThread::post([self = QPointer(this)] {
                if (self)
                    self->endCancelledRun();
            });
            return;
        }
        const QString source = item->filePath();
        const QString name = lastComponent(source);
        if (!QFileInfo::exists(source)) {
            mAryLostFiles.append(name);
            continue;
        }
        if (!SaveFileOps::isWritablePath(source)) {
            mAryReadonlyFiles.append(name);
            continue;
        }

        // The in-memory changes before the write are made on the main
        // thread, where the table reads the files while the run goes on;
        // usually already done in the previous file's progress step.
        if (preparedIndex != i)
            MainThread::postAndWait([&prepare, &item] { prepare(item); });
        preparedIndex = -1;

        QString target = source;
        mEumSaveOption = SaveAtTarget;
        if (!settings.outPath.isEmpty()) {
            target = QDir(settings.outPath).filePath(name);
            if (!QFileInfo::exists(target)) {
                mEumSaveOption = SaveFreeCopy;
            } else {
                if (!mBApplyedAll) {
                    const QVariantMap dict{
                        {QStringLiteral("stip"), L10n::text("SingleReplaceTip").arg(name)},
                        {QStringLiteral("gtip"), L10n::text("GeneralReplaceTip")},
                    };
                    MainThread::postAndWait([this, dict] { mainSelPopAlertWnd(dict); });
                }
                if (mIAlertRetValue == AnswerStop) {
                    mICanceledNum = int(count - i);
                    break;
                }
                if (mIAlertRetValue == AnswerKeepBoth) {
                    mEumSaveOption = SaveUniqueCopy;
                } else {
                    // "Replace": the target must end as this file with its new
                    // tags, not as the old target's audio under new tags. The
                    // engine's write builds the whole file from this item's
                    // own file in a temporary copy beside the target and
                    // renames it over the target, so the old target stays
                    // whole until the new one is complete (and stays if the
                    // write fails).
                    mEumSaveOption = SaveAtTarget;
                }
            }
        }

        // A copy is written once, by the engine, from this item's own file
        // with its new tags, and only where nothing is: a file that appeared
        // at the free name meanwhile is never replaced.
        auto mode = OrvaAudioFile::SaveMode::Replace;
        if (mEumSaveOption != SaveAtTarget) {
            target = GlobalFun::makeSureFullPathIdentical(target, extensionOf(source));
            mode = OrvaAudioFile::SaveMode::NewFileOnly;
        }

        // In place with nothing to write, the file already holds every value
        // shown: it counts as saved for its status, not in the report.
        const bool wrote = !settings.outPath.isEmpty() || item->hasChangesToWrite();
        bool isHeld = false;
        if (wrote) {
            QString error;
            if (!item->saveNew(target, &error, mode, batching ? &batch : nullptr)) {
                if (mode == OrvaAudioFile::SaveMode::NewFileOnly)
                    KQLog(QStringLiteral("Copy audio file to new path failed..."));
                KQLog(QStringLiteral("Save audio file failed: %1 (%2)").arg(target, error));
                mAryFailedFiles.append(name);
                continue;
            }
            isHeld = batching && batch.holds(item.get());
            if (isHeld)
                held.append({item, name});
            else
                ++mISavedNum;
        } else {
            mAryUnchangedFiles.append(name);
        }

        const double fraction = double(i) / double(count);
        // The next item is prepared in the same visit to the main thread when
        // it will be written: it still exists and may be written, and no
        // cancel came in by the end of this item's progress step.
        const OrvaAudioFilePtr next = i + 1 < count ? items.at(i + 1) : nullptr;
        const bool nextWritable = next && SaveFileOps::isWritablePath(next->filePath());
        bool nextPrepared = false;
        MainThread::postAndWait([this, hub, fraction, source, item, i, isHeld, &prepare, &next, nextWritable,
                                 &nextPrepared] {
            // The status change is announced to the library and the buttons,
            // which live on the main thread (for a file in the batch, once
            // the batch is written).
            if (!isHeld) {
                item->setStatus(OrvaAudioFile::StatusSaved);
                item->setEncodingChanged(false);
            }
            // Each new text repaints the sheet, and the paint is served before
            // the next file's turn on the main thread: without the pause
            // between files, a few updates a second are all anyone can read.
            if (hub && hub->loadWndCtl() && (!mProgressClock.isValid() || mProgressClock.elapsed() >= kProgressEveryMs)) {
                hub->loadWndCtl()->updateProgress(fraction, source);
                mProgressClock.start();
            }
            if (!isHeld)
                refreshSummaryIfShowing(hub, item);
            emit itemProgressReported(int(i), source);
            if (nextWritable && !mSaveCanceled.load()) {
                prepare(next);
                nextPrepared = true;
            }
        });
        if (nextPrepared)
            preparedIndex = i + 1;
        if (batch.isFull())
            commitHeld();

        if (wrote && settings.pauseSeconds > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(settings.pauseSeconds));
    }

    commitHeld();
    MainThread::post([self = QPointer(this), settings] {
        if (self)
            self->completeRun(settings);
    });
}

// ---------------------------------------------------------------------------
// End of a run (main thread)

void KQConfirmExportWndCtl::endCancelledRun()
{
    if (mMainCtl && mMainCtl->loadWndCtl())
        mMainCtl->loadWndCtl()->endLoading();
    mSavingItmes.clear();
    mRunning.store(false);
    emit saveRunFinished();
}

QString KQConfirmExportWndCtl::lostFilesTip() const
{
    return namesParagraph(L10n::text("LostFilesTip").arg(mAryLostFiles.size()), mAryLostFiles);
}

QString KQConfirmExportWndCtl::readonlyFilesTip() const
{
    return namesParagraph(L10n::text("ReadonlyFilesTip").arg(mAryReadonlyFiles.size()), mAryReadonlyFiles);
}

QString KQConfirmExportWndCtl::failedFilesTip() const
{
    if (mAryFailedFiles.isEmpty())
        return {};
    return namesParagraph(L10n::text("FailedFilesTip").arg(mAryFailedFiles.size()), mAryFailedFiles);
}

QString KQConfirmExportWndCtl::unchangedFilesTip() const
{
    if (mAryUnchangedFiles.isEmpty())
        return {};
    return namesParagraph(L10n::text("UnchangedFilesTip").arg(mAryUnchangedFiles.size()), mAryUnchangedFiles);
}

QString KQConfirmExportWndCtl::notConvertedFilesTip() const
{
    if (mAryNotConvertedFiles.isEmpty())
        return {};
    return namesParagraph(L10n::text("NotConvertedFilesTip").arg(mAryNotConvertedFiles.size()).arg(mRunEncodingName),
                          mAryNotConvertedFiles);
}

void KQConfirmExportWndCtl::completeRun(const RunSettings &settings)
{
    if (mMainCtl && mMainCtl->loadWndCtl())
        mMainCtl->loadWndCtl()->endLoading();

    // A cancel that came after the last file was taken up: no report and no
    // after-save step, as for a cancel between files.
    if (!mSaveCanceled.load()) {
        const qsizetype count = settings.items.size();
        // The count is of files really written: a copy or write that failed,
        // or a file that needed nothing written, is not a saved file.
        QString text;
        bool unchangedSaid = false;
        const bool failures = !mAryLostFiles.isEmpty() || !mAryReadonlyFiles.isEmpty() || !mAryFailedFiles.isEmpty()
                              || !mAryNotConvertedFiles.isEmpty();
        if (settings.saveAll) {
            text = L10n::text("FileSaveDone").arg(mISavedNum);
        } else {
            const bool clean = mICanceledNum == 0 && mAryLostFiles.isEmpty() && mAryReadonlyFiles.isEmpty() &&
                               mAryFailedFiles.isEmpty() && count > 0;
            const QString name = count > 0 ? settings.items.first()->fileName() : QString();
            if (clean && mISavedNum > 0) {
                text = L10n::text("SingleFileSaved").arg(name);
            } else if (clean && !mAryUnchangedFiles.isEmpty()) {
                text = L10n::text("SingleFileUnchanged").arg(name);
                unchangedSaid = true;
            } else {
                text = L10n::text("FileSaveDone").arg(mISavedNum);
            }
        }
        text += readonlyFilesTip();
        text += lostFilesTip();
        text += failedFilesTip();
        if (!unchangedSaid)
            text += unchangedFilesTip();
        text += notConvertedFilesTip();
        if (mICanceledNum != 0)
            text += L10n::text("UserCanceledTip").arg(mICanceledNum);

        AlertRequest report;
        report.title = text;
        report.buttons = {L10n::text("OK")};
        report.style = failures ? AlertRequest::Warning : AlertRequest::Informational;
        report.parent = mMainCtl ? mMainCtl->window() : nullptr;
        Alert::run(report);

        if (mMainCtl)
            mMainCtl->doSomethingAfterSave(settings.clearAfter);
    }

    // Only when something was written there: a run stopped at its first
    // file, or one whose every file was lost, read-only or failed, has
    // nothing new to show.
    if (!settings.outPath.isEmpty() && mISavedNum > 0)
        Desktop::openFolder(settings.outPath);

    mSavingItmes.clear();
    mRunning.store(false);
    emit saveRunFinished();
}
