#pragma once
// The save sheet and the saving run: asks where to write (the files
// themselves, or copies in an output folder), then writes the listed files
// one by one on a thread of its own, settles conflicts in the output folder
// with the user, reports progress on the hub's progress sheet and ends with
// a report of what was saved, stopped, lost or not writable.
//
// The worker never touches a widget: questions, progress and the report go to
// the main thread through MainThread. The hub sets bSaveCanceled when the
// progress sheet is cancelled; the worker reads it before each file.
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <thread>

#include "engine/OrvaAudioFile.h"

class QButtonGroup;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class KQMainWndHub;

// File operations of a run, kept apart so they can be tested on their own.
namespace SaveFileOps {
// Something exists at `path` and may be written. A file whose permission
// bits grant no write to anyone counts as read-only even for the superuser,
// so a file the user protected is never rewritten.
bool isWritablePath(const QString &path);
// Same file on disk (device and inode), for a target that is the source itself.
bool isSameFile(const QString &a, const QString &b);
}  // namespace SaveFileOps

class KQConfirmExportWndCtl : public QObject {
    Q_OBJECT
public:
    // How the current file is written.
    enum SaveOption {
        SaveAtTarget = 0,      // in place, or over the existing target after "Replace"
        SaveUniqueCopy = 1,    // copy under a unique name first ("Keep Both Files")
        SaveFreeCopy = 2,      // copy to the free target first (no conflict)
    };
    // Answers of the conflict question, in the order of its buttons.
    enum ConflictAnswer { AnswerReplace = 0, AnswerStop = 1, AnswerKeepBoth = 2 };

    explicit KQConfirmExportWndCtl(QObject *parent = nullptr);
    ~KQConfirmExportWndCtl() override;

    KQMainWndHub *mainCtl() const { return mMainCtl; }
    void setMainCtl(KQMainWndHub *hub) { mMainCtl = hub; }

    // Opens the sheet over the main window for these items.
    void startWithItems(const QList<OrvaAudioFilePtr> &items, bool isSaveall);

    bool bSaveCanceled() const { return mSaveCanceled.load(); }
    void setBSaveCanceled(bool v) { mSaveCanceled.store(v); }
    bool bSaveAll() const { return mSaveAll; }
    const QList<OrvaAudioFilePtr> &savingItmes() const { return mSavingItmes; }
    QString strCurOutPath() const { return mStrCurOutPath; }
    bool isRunning() const { return mRunning.load(); }

    // Whether something exists at `path` and may be written; tells the user
    // when not and `alert` is set. An empty path answers no, silently.
    bool checkFolderAvalable(const QString &path, bool alert);
    QString lostFilesTip() const;
    QString readonlyFilesTip() const;
    QString failedFilesTip() const;
    QString unchangedFilesTip() const;
    QString notConvertedFilesTip() const;
    void saveDefaultsInfo();

    // What the last run found, in run order (names, not paths).
    const QStringList &aryLostFiles() const { return mAryLostFiles; }
    const QStringList &aryReadonlyFiles() const { return mAryReadonlyFiles; }
    const QStringList &aryFailedFiles() const { return mAryFailedFiles; }
    // Written in place with nothing to write: the file already held every value.
    const QStringList &aryUnchangedFiles() const { return mAryUnchangedFiles; }
    // Text not valid in the chosen legacy encoding, kept as it was.
    const QStringList &aryNotConvertedFiles() const { return mAryNotConvertedFiles; }
    int iCanceledNum() const { return mICanceledNum; }
    int iSavedNum() const { return mISavedNum; }

    // The sheet and its controls (built on first use).
    QDialog *window();
    QLabel *lblTopTip() { window(); return mLblTopTip; }
    QButtonGroup *mtrixOption() { window(); return mMtrixOption; }
    QRadioButton *radioInPlace() { window(); return mRadioInPlace; }
    QRadioButton *radioOutput() { window(); return mRadioOutput; }
    QLineEdit *lblOutput() { window(); return mLblOutput; }
    QPushButton *btnBrowser() { window(); return mBtnBrowser; }
    QCheckBox *chkClear() { window(); return mChkClear; }
    QPushButton *btnSave() { window(); return mBtnSave; }
    QPushButton *btnCancel() { window(); return mBtnCancel; }

public slots:
    void mtrixOutPathDown();
    void browseDown();
    void saveDown();
    void cancelDown();

signals:
    // On the main thread, after the progress of item `index` was shown.
    void itemProgressReported(int index, const QString &path);
    // On the main thread, when a run ended: after its report, or at once when
    // it was cancelled from the progress sheet.
    void saveRunFinished();

private:
    struct RunSettings;
    void loadWindow();
    void saveID3AttribInfoThread(RunSettings settings);
    // Shows the conflict question; dict holds "stip" (message) and "gtip"
    // (informative text). Main thread.
    void mainSelPopAlertWnd(const QVariantMap &dict);
    void completeRun(const RunSettings &settings);
    void endCancelledRun();

    KQMainWndHub *mMainCtl = nullptr;
    QList<OrvaAudioFilePtr> mSavingItmes;
    bool mSaveAll = false;
    QString mStrCurOutPath;
    std::atomic<bool> mSaveCanceled{false};
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mWorkerDone{true};
    std::thread mWorker;

    // Working state of a run: written by the worker, read on the main thread
    // only after the worker has handed over (postAndWait / post order).
    QStringList mAryLostFiles;
    QStringList mAryReadonlyFiles;
    QStringList mAryFailedFiles;
    QStringList mAryUnchangedFiles;
    QStringList mAryNotConvertedFiles;
    QString mRunEncodingName;  // display name of the run's legacy encoding
    int mICanceledNum = 0;
    int mISavedNum = 0;
    int mIAlertRetValue = AnswerReplace;
    bool mBApplyedAll = false;
    int mEumSaveOption = SaveAtTarget;
    // When the progress sheet last got a new text (main thread).
    QElapsedTimer mProgressClock;
    static constexpr qint64 kProgressEveryMs = 40;

    QPointer<QDialog> mWindow;
    QLabel *mLblTopTip = nullptr;
    QButtonGroup *mMtrixOption = nullptr;
    QRadioButton *mRadioInPlace = nullptr;
    QRadioButton *mRadioOutput = nullptr;
    QLineEdit *mLblOutput = nullptr;
    QPushButton *mBtnBrowser = nullptr;
    QCheckBox *mChkClear = nullptr;
    QPushButton *mBtnSave = nullptr;
    QPushButton *mBtnCancel = nullptr;
};
