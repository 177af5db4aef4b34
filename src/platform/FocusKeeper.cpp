#include "platform/FocusKeeper.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

FocusKeeper::FocusKeeper(QWidget *mainWindow) : QObject(mainWindow), mMain(mainWindow)
{
    mSettle.setSingleShot(true);
    mSettle.setInterval(kSettleMs);
    connect(&mSettle, &QTimer::timeout, this, &FocusKeeper::check);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { mSettle.start(); });
}

QWidget *FocusKeeper::rightfulWindow(const QWindow *focus) const
{
    if (!focus)
        return nullptr;  // another program has the keyboard: not ours to take
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && !modal->isVisible())
        modal = nullptr;
    if (modal && focus != modal->windowHandle()) {
        // Blocked by the dialog in front: the keys belong to the dialog.
        const QWidget *owner = modal->parentWidget() ? modal->parentWidget()->window() : nullptr;
        if (modal->windowModality() == Qt::ApplicationModal || (owner && owner->windowHandle() == focus))
            return modal;
    }
    if (!focus->isVisible())
        return modal ? modal : (mMain && mMain->isVisible() ? mMain.data() : nullptr);
    return nullptr;
}

void FocusKeeper::check()
{
    QWidget *target = rightfulWindow(QGuiApplication::focusWindow());
    if (!target)
        return;
    target->activateWindow();
    // On X11 the window manager may already have put the keyboard focus on
    // that window, so asking for it changes nothing and the toolkit, which
    // missed the event, keeps sending keys to the hidden one. Moving the
    // focus away and back gives it the focus event it missed.
    // Only on the xcb platform: the offscreen one may offer the X11 interface
    // without a connection behind it.
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 && QGuiApplication::platformName() == QLatin1String("xcb") ? x11->connection() : nullptr;
    if (connection) {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(target->winId()), XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
}
