#include "library/KQLoadingWndCtl.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/KQNotificationCenter.h"
#include "platform/L10n.h"

namespace {
// Escape and the window's close button ask to cancel like the button does:
// the sheet stays until the running operation ends it.
class LoadingSheet : public QDialog {
public:
    LoadingSheet(QWidget *parent, KQLoadingWndCtl *ctl) : QDialog(parent), mCtl(ctl) {}
    void reject() override { mCtl->cancelDown(); }

private:
    KQLoadingWndCtl *mCtl;
};
}  // namespace

KQLoadingWndCtl::KQLoadingWndCtl(QObject *parent) : QObject(parent) {}

KQLoadingWndCtl::~KQLoadingWndCtl()
{
    // The window may belong to a parent that is already gone.
    if (mWindow && !mWindow->parent())
        delete mWindow.data();
}

void KQLoadingWndCtl::buildWindow(QWidget *parent)
{
    auto *dlg = new LoadingSheet(parent, this);
    dlg->setObjectName(QStringLiteral("KQLoadingWndCtl"));
    dlg->setWindowFlag(Qt::Sheet);
    dlg->setWindowModality(Qt::WindowModal);
    dlg->setWindowTitle(QStringLiteral("Velmora"));
    dlg->setMinimumWidth(420);
    mLblPrgTip = new QLabel(dlg);
    QFont tipFont = mLblPrgTip->font();
    tipFont.setBold(true);
    mLblPrgTip->setFont(tipFont);
    mLblSaveProgress = new QLabel(dlg);
    mLblSaveProgress->setTextFormat(Qt::PlainText);
    mLblSaveProgress->setWordWrap(false);
    mLblSaveProgress->setMinimumWidth(380);
    // A long path must not widen the sheet.
    mLblSaveProgress->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    mPrgSaving = new QProgressBar(dlg);
    mPrgSaving->setRange(0, kBarSteps);
    mPrgSaving->setValue(0);
    mPrgSaving->setTextVisible(false);
    mBtnCancel = new QPushButton(L10n::text("loading_cancel"), dlg);
    QObject::connect(mBtnCancel, &QPushButton::clicked, this, &KQLoadingWndCtl::cancelDown);

    auto *layout = new QVBoxLayout(dlg);
    layout->addWidget(mLblPrgTip);
    layout->addWidget(mLblSaveProgress);
    layout->addWidget(mPrgSaving);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(mBtnCancel);
    layout->addLayout(buttons);
    mWindow = dlg;
}

void KQLoadingWndCtl::startLoading(const QString &tip, QWidget *parent)
{
    if (!mWindow) {
        buildWindow(parent);  // first use, or the old parent took the window with it
    } else if (mWindow->parentWidget() != parent) {
        const Qt::WindowFlags flags = mWindow->windowFlags();
        mWindow->setParent(parent, flags);
        mWindow->setWindowModality(Qt::WindowModal);
    }
    if (!mWindow->isVisible())
        mFocusBefore = parent ? parent->focusWidget() : nullptr;
    mLblPrgTip->setText(tip);
    mPrgSaving->setRange(0, kBarSteps);
    mPrgSaving->setValue(0);
    // Window-modal and non-blocking: the caller's run goes on meanwhile.
    mWindow->show();
    mWindow->raise();
}

void KQLoadingWndCtl::updateProgress(double fraction, const QString &text)
{
    if (mWindow) {
        mPrgSaving->setValue(int(std::clamp(fraction, 0.0, 1.0) * kBarSteps + 0.5));
        mLblSaveProgress->setText(text);
    }
    emit progressChanged(fraction, text);
}

double KQLoadingWndCtl::progress() const
{
    return mWindow ? double(mPrgSaving->value()) / kBarSteps : 0.0;
}

void KQLoadingWndCtl::endLoading()
{
    if (!mWindow)
        return;
    mLblSaveProgress->clear();
    mPrgSaving->setValue(0);
    // Whether the keyboard was ours: the sheet had it, or the application did.
    const bool ours = mWindow->isActiveWindow() || QApplication::activeWindow() != nullptr;
    mWindow->hide();
    // After what the caller shows next (a tip, an alert) has come up.
    QTimer::singleShot(0, this, [this, ours] { giveBackKeyboard(ours); });
}

void KQLoadingWndCtl::giveBackKeyboard(bool ours)
{
    if (isShown())
        return;  // a new run brought the sheet back: it keeps what it saved
    QWidget *parent = mWindow ? mWindow->parentWidget() : nullptr;
    QWidget *before = mFocusBefore;
    mFocusBefore = nullptr;
    if (!parent || !parent->isVisible())
        return;
    // A dialog that came up after the sheet has the keyboard, and gives it
    // back to the window when it closes; asking the window manager for the
    // window now would race with it.
    if (QApplication::activeModalWidget())
        return;
    // A window manager need not give the keyboard back to the window under
    // the sheet; until something else is activated every key would be lost.
    // So the window is activated again (never taken from another program),
    // its focus where it was before the sheet, or where the caller put it.
    if (!parent->focusWidget()) {
        if (before && before->window() == parent->window() && before->isVisible() && before->isEnabled())
            before->setFocus(Qt::ActiveWindowFocusReason);
        else
            parent->setFocus(Qt::ActiveWindowFocusReason);
    }
    if (ours)
        parent->activateWindow();
}

bool KQLoadingWndCtl::isShown() const { return mWindow && mWindow->isVisible(); }

void KQLoadingWndCtl::cancelDown() { KQNotificationCenter::defaultCenter()->postLoadingPrgWndCanceled(); }
