#include "library/KQTipOverlayMgr.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <algorithm>

KQTipOverlayMgr *KQTipOverlayMgr::sharedInstance()
{
    static KQTipOverlayMgr *instance = new KQTipOverlayMgr;  // kept for the life of the process
    return instance;
}

void KQTipOverlayMgr::showTip(const QString &tip, QWidget *view)
{
    if (!view)
        return;
    if (!mTitleLabel) {
        // Created once (again only if a view that held it was destroyed).
        auto *label = new QLabel;
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        label->setFrameShape(QFrame::NoFrame);
        label->setAutoFillBackground(true);
        QFont font = label->font();
        font.setPointSize(16);
        label->setFont(font);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, QColor(0, 0, 0, 204));
        pal.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(pal);
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
        label->resize(100, 30);
        mTitleLabel = label;
    }
    QLabel *label = mTitleLabel;
    mLastTip = tip;
    label->setText(tip);

    // Fit the text: its one-line width, at most the view's width less a
    // margin, and the height it takes wrapped at that width.
    label->setWordWrap(false);
    const int maxWidth = std::max(100, view->width() - 40);
    const int width = std::min(label->sizeHint().width(), maxWidth);
    label->setWordWrap(true);
    const QSize fitted(width, label->heightForWidth(width));
    const int x = (view->width() - fitted.width()) / 2;
    const int y = (view->height() - fitted.height()) / 2;
    if (label->parentWidget() != view)
        label->setParent(view);
    label->setGeometry(x, y, fitted.width(), fitted.height() + 20);
    label->show();
    label->raise();

    // Each tip schedules its own removal; nothing cancels an earlier one.
    QTimer::singleShot(kShowMs, this, &KQTipOverlayMgr::hidePrompt);
}

void KQTipOverlayMgr::hidePrompt()
{
    if (mTitleLabel && mTitleLabel->parentWidget()) {
        mTitleLabel->hide();
        mTitleLabel->setParent(nullptr);
    }
}
