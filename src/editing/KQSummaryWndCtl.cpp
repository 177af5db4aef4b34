#include "editing/KQSummaryWndCtl.h"

#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "editing/KQSummaryViewController.h"
#include "platform/L10n.h"
#include "platform/WindowPlacement.h"

KQSummaryWndCtl::KQSummaryWndCtl(QWidget *parent) : QObject(parent)
{
    mWindow = new QWidget(parent, Qt::Window);
    mWindow->setObjectName(QStringLiteral("KQSummaryWndCtl"));
    mWindow->setWindowTitle(L10n::text("sum_window_title"));
    mSummaryViewCtl = new KQSummaryViewController(mWindow);
    auto *layout = new QVBoxLayout(mWindow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mSummaryViewCtl);
    mWindow->resize(460, 400);
    // Dragging the background moves the window.
    mSummaryViewCtl->installEventFilter(this);
}

KQSummaryWndCtl::~KQSummaryWndCtl() { delete mWindow.data(); }

bool KQSummaryWndCtl::isVisible() const { return mWindow && mWindow->isVisible(); }

void KQSummaryWndCtl::showWindow()
{
    if (!mWindow)
        return;
    // Beside the main window when it first opens, and again when where it
    // was is no longer on the main window's screen.
    QWidget *anchor = mWindow->parentWidget();
    if (!mWindow->isVisible() && anchor && (!mPlaced || !WindowPlacement::onAnchorScreen(mWindow, anchor))) {
        WindowPlacement::placeBeside(mWindow, anchor);
        mPlaced = true;
    }
    mWindow->show();
    mWindow->raise();
    mWindow->activateWindow();
}

bool KQSummaryWndCtl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mSummaryViewCtl && event->type() == QEvent::MouseButtonPress) {
        auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton && mWindow && mWindow->windowHandle()) {
            mWindow->windowHandle()->startSystemMove();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
