#pragma once
// The rename sheet and the rename run. The sheet embeds the pattern panel,
// names the current file (with previous / next), lets the user rename the
// files where they are or move them into an output folder, and rename the
// current file only or every file the library shows.
//
// The run goes on the serial worker "bgRename", one file after another:
// the new name (RenameTokenEngine, fitted by RenameNaming), a destination
// made unique (GlobalFun::makeSureFullPathIdentical), the move
// (RenameFileOps: atomic where it can be, never over another file), then the
// file object is pointed at its new path and read again on the main thread,
// where the library's table shows it. Progress goes to the hub's progress
// sheet; its Cancel stops the run before the next file (and cuts the pause
// after each file short). Skips and failures are logged; at the end the last
// destination folder is opened when a file got there.
//
// The worker never touches a widget; it reaches the main thread only through
// MainThread. All public operations are for the main thread.
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/OrvaAudioFile.h"

class QButtonGroup;
class QCheckBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class KQMainWndHub;
class KQRenameViewCtl;
class SerialQueue;

class KQRenameWndCtl : public QObject {
    Q_OBJECT
public:
    explicit KQRenameWndCtl(QObject *parent = nullptr);
    ~KQRenameWndCtl() override;

    // The hub the sheet works for (default: sharedMainWndController()).
    KQMainWndHub *mainCtl() const;
    void setMainCtl(KQMainWndHub *hub) { mMainCtl = hub; }
    // Where the user's real home folder is (default: GlobalFun::RealHomeDirectory);
    // the default output folder lies under it.
    void setRealHomeDirectory(std::function<QString()> provider) { mRealHome = std::move(provider); }

    // The sheet, loaded on first use.
    QDialog *window();
    // Shows a file: the panel shows it, the title names it, and the step
    // buttons are enabled when the library holds more than one file.
    void flushWithAudioItem(const OrvaAudioFilePtr &file);
    // Opens the sheet over the main window.
    void presentAsSheet();

    // True when the path is a folder that exists and may be written; tells
    // the user ("NotWritablePath") when not and `alert` is set.
    bool checkFolderAvalable(const QString &path, bool alert);
    void saveDefaultsInfo();
    // The worker of the runs, made on first use.
    SerialQueue *dispatchQueue();

    // Cancel: every run started so far stops before its next file. A run
    // started afterwards is not affected.
    void setBRenameCanceled(bool canceled);
    bool isRunning() const { return mRunsActive.load() > 0; }

    // Controls (for the hub and tests).
    KQRenameViewCtl *renameViewCtl()
    {
        window();
        return _renameViewCtl;
    }
    QWidget *editorView()
    {
        window();
        return _editorView;
    }
    QLabel *lblTitle()
    {
        window();
        return _lblTitle;
    }
    QPushButton *btnPrev()
    {
        window();
        return _btnPrev;
    }
    QPushButton *btnNext()
    {
        window();
        return _btnNext;
    }
    QButtonGroup *mtrixOption()
    {
        window();
        return _mtrixOption;
    }
    QRadioButton *radioInPlace()
    {
        window();
        return mRadioInPlace;
    }
    QRadioButton *radioOutput()
    {
        window();
        return mRadioOutput;
    }
    QLineEdit *lblOutput()
    {
        window();
        return _lblOutput;
    }
    QPushButton *btnBrowser()
    {
        window();
        return _btnBrowser;
    }
    QCheckBox *chkApplyAll()
    {
        window();
        return _chkApplyAll;
    }
    QFrame *bottomView()
    {
        window();
        return _bottomView;
    }
    QPushButton *btnRename()
    {
        window();
        return mBtnRename;
    }
    QPushButton *btnCancel()
    {
        window();
        return mBtnCancel;
    }

public slots:
    void prevDown();
    void nextDown();
    void mtrixOutPathDown();
    void browseDown();
    void renameDown();
    void cancelDown();

signals:
    // On the main thread, after the end of a run (progress sheet closed).
    void renameRunFinished();

private:
    struct RunSettings;
    void loadWindow();
    QString defaultOutputFolder() const;
    QString folderOfSelectedFile() const;
    bool selectedFolderWritable() const;
    void selectOutputLater();
    void syncPanelDestination();
    void bgRename(const RunSettings &run);
    bool runCanceled(quint64 runId) const;
    void pauseAfterFile(quint64 runId, double seconds);
    void finishRun(const QString &lastDestination, const QList<std::pair<QString, QString>> &failures, int failed);
    // The files named in the report of those that kept their names.
    static constexpr int kFailuresNamed = 10;

    KQMainWndHub *mMainCtl = nullptr;
    std::function<QString()> mRealHome;
    std::unique_ptr<SerialQueue> myQueue;

    // Runs are numbered as they are started; a cancel stops every run up to
    // the last one started.
    quint64 mRunsStarted = 0;
    std::atomic<quint64> mCanceledUpTo{0};
    std::atomic<int> mRunsActive{0};
    std::atomic<bool> mShuttingDown{false};
    std::mutex mPauseMutex;
    std::condition_variable mPauseWake;

    QPointer<QDialog> mWindow;
    QWidget *_editorView = nullptr;
    KQRenameViewCtl *_renameViewCtl = nullptr;
    QLabel *_lblTitle = nullptr;
    QPushButton *_btnPrev = nullptr;
    QPushButton *_btnNext = nullptr;
    QButtonGroup *_mtrixOption = nullptr;
    QRadioButton *mRadioInPlace = nullptr;
    QRadioButton *mRadioOutput = nullptr;
    QLineEdit *_lblOutput = nullptr;
    QPushButton *_btnBrowser = nullptr;
    QCheckBox *_chkApplyAll = nullptr;
    QFrame *_bottomView = nullptr;
    QPushButton *mBtnRename = nullptr;
    QPushButton *mBtnCancel = nullptr;
};
