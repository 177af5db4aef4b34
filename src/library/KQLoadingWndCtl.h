#pragma once
// The progress sheet of long runs (import, save, rename, batch download): a
// window-modal sheet over the main window with a tip text, a step text, a
// progress bar from 0 to 1 and a cancel button. Cancel posts
// KQLoadingPrgWndCanceledNotification; the hub then sets the runs' cancel flags.
// When the sheet goes away its window is active again with the focus where it
// was before. All calls on the main thread.
#include <QObject>
#include <QPointer>
#include <QString>

#include <QDialog>  // complete type for QPointer
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

class KQLoadingWndCtl : public QObject {
    Q_OBJECT
public:
    explicit KQLoadingWndCtl(QObject *parent = nullptr);
    ~KQLoadingWndCtl() override;

    void startLoading(const QString &tip, QWidget *parent);
    void updateProgress(double fraction, const QString &text);  // updateProgress:ing:
    void endLoading();
    bool isShown() const;

    QDialog *window() const { return mWindow; }
    QLabel *lblPrgTip() const { return mLblPrgTip; }
    QLabel *lblSaveProgress() const { return mLblSaveProgress; }
    QProgressBar *prgSaving() const { return mPrgSaving; }
    QPushButton *btnCancel() const { return mBtnCancel; }

    // The bar runs from 0 to kBarSteps; progress() gives the fraction it shows.
    static constexpr int kBarSteps = 1000;
    double progress() const;

public slots:
    void cancelDown();

signals:
    // After every updateProgress (benchmarks and tests watch the cadence).
    void progressChanged(double fraction, const QString &text);

private:
    void buildWindow(QWidget *parent);
    void giveBackKeyboard(bool ours);
    QPointer<QDialog> mWindow;
    QPointer<QWidget> mFocusBefore;  // the parent window's focus when the sheet came up
    QLabel *mLblPrgTip = nullptr;
    QLabel *mLblSaveProgress = nullptr;
    QProgressBar *mPrgSaving = nullptr;
    QPushButton *mBtnCancel = nullptr;
};
