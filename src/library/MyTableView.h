#pragma once
// The library table: a QTableView that hands the Delete/Backspace and space
// keys to its reloadDelegate and shows the drop placeholder while it has no
// rows.
#include <QPointer>
#include <QTableView>

#include "library/JKDropInTipsView.h"
class MyTableView;

// Both operations optional: the defaults do nothing.
class MyTableViewDelegate {
public:
    virtual ~MyTableViewDelegate() = default;
    virtual void deleteFileDown() {}
    virtual void spaceKeyDown() {}
};

class MyTableView : public QTableView {
    Q_OBJECT
public:
    explicit MyTableView(QWidget *parent = nullptr);

    MyTableViewDelegate *reloadDelegate() const { return mReloadDelegate; }
    void setReloadDelegate(MyTableViewDelegate *d) { mReloadDelegate = d; }

    // Creates the placeholder on first use, highlights it as asked, and shows
    // it over the table while the table has no rows.
    void refreshState(bool highlighted);
    JKDropInTipsView *dropTipView() const { return _dropTipView; }

protected:
    void keyPressEvent(QKeyEvent *event) override;  // keyDown:
    void dragLeaveEvent(QDragLeaveEvent *event) override;  // draggingExited:
    void resizeEvent(QResizeEvent *event) override;

private:
    MyTableViewDelegate *mReloadDelegate = nullptr;
    QPointer<JKDropInTipsView> _dropTipView;
};
