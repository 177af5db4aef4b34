#pragma once
// Keeps the keyboard where the user can use it. Under a window manager the
// activation of windows that come and go quickly (a progress sheet shown for
// a few milliseconds, an alert right after it) can arrive late and out of
// order: the toolkit then holds a hidden window, or a window blocked by a
// modal dialog, as its active one, and every key is lost until some dialog
// is opened and closed. Whenever the active window changes, the keeper looks
// again once things have settled and activates the window that can take the
// keys: the modal dialog in front, else the main window.
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;
class QWindow;

class FocusKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kSettleMs = 120;
    // Lives as a child of `mainWindow`.
    explicit FocusKeeper(QWidget *mainWindow);

    // The window that should have the keyboard when `focus` has it, or
    // nullptr when `focus` may keep it.
    QWidget *rightfulWindow(const QWindow *focus) const;

private:
    void check();
    QPointer<QWidget> mMain;
    QTimer mSettle;
};
