#include "library/MyTableView.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "library/JKDropInTipsView.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"

using namespace Qt::StringLiterals;

MyTableView::MyTableView(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Rows of one fixed height: a library of 100,000 files never measures rows.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
}

void MyTableView::keyPressEvent(QKeyEvent *event)
{
    KQLog(u"key down...:%1"_s.arg(event->key()));
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (mReloadDelegate)
            mReloadDelegate->deleteFileDown();
        event->accept();
        return;
    case Qt::Key_Space:
        if (mReloadDelegate)
            mReloadDelegate->spaceKeyDown();
        event->accept();
        return;
    default:
        QTableView::keyPressEvent(event);
    }
}

void MyTableView::dragLeaveEvent(QDragLeaveEvent *event)
{
    QTableView::dragLeaveEvent(event);
    refreshState(false);
}

void MyTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    if (_dropTipView)
        _dropTipView->setGeometry(rect());
}

void MyTableView::refreshState(bool highlighted)
{
    if (!_dropTipView) {
        _dropTipView = new JKDropInTipsView(this);
        _dropTipView->setStrPromot(L10n::text("library_drag_tip"));
        _dropTipView->hide();
    }
    _dropTipView->setGeometry(rect());
    _dropTipView->setBHighlighted(highlighted);
    const bool hasRows = model() && model()->rowCount() > 0;
    if (hasRows) {
        _dropTipView->hide();
    } else {
        _dropTipView->show();
        _dropTipView->raise();
    }
}
