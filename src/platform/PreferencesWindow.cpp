#include "platform/PreferencesWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/Preferences.h"

void PreferencesPane::loadView()
{
    if (mViewLoaded)
        return;
    mViewLoaded = true;
    viewDidLoad();
}

PreferencesWindow::PreferencesWindow(const QList<PreferencesPane *> &panes, const QString &title, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    for (PreferencesPane *pane : panes)
        mPanes.append(pane);
    setObjectName(QStringLiteral("preferencesWindow"));
    setWindowTitle(title);

    mToolbar = new QToolBar(this);
    mToolbar->setObjectName(QStringLiteral("preferencesToolbar"));
    mToolbar->setMovable(false);
    mToolbar->setFloatable(false);
    mToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    mToolbar->setIconSize(QSize(32, 32));
    mItems = new QActionGroup(this);
    mItems->setExclusive(true);
    mStack = new QStackedWidget(this);

    int number = 0;
    for (PreferencesPane *pane : panes) {
        mStack->addWidget(pane);
        QAction *item = mToolbar->addAction(pane->toolbarImage(), pane->toolbarLabel());
        item->setObjectName(pane->identifier());
        item->setCheckable(true);
        if (++number <= 9)
            item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + number)));
        mItems->addAction(item);
        connect(item, &QAction::triggered, this, [this, id = pane->identifier()] {
            if (!selectPaneWithIdentifier(id) && mSelected)
                toolbarItem(mSelected->identifier())->setChecked(true);  // the shown pane stays
        });
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mToolbar);
    layout->addWidget(mStack, 1);

    for (QKeySequence::StandardKey key : {QKeySequence::Cancel, QKeySequence::Close}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }

    Preferences &prefs = Preferences::shared();
    const QString last = prefs.stringValue(QLatin1String(kLastPaneKey));
    PreferencesPane *first = panes.isEmpty() ? nullptr : panes.first();
    for (PreferencesPane *pane : panes)
        if (pane->identifier() == last)
            first = pane;
    if (first) {
        mSelected = first;
        mStack->setCurrentWidget(first);
        toolbarItem(first->identifier())->setChecked(true);
    }
    const QByteArray frame = prefs.bytesValue(QLatin1String(kFrameKey));
    mFrameRestored = !frame.isEmpty() && restoreGeometry(frame);
}

PreferencesWindow::~PreferencesWindow()
{
    for (PreferencesPane *pane : std::as_const(mPanes))
        if (pane && pane->outlivesWindow()) {
            pane->hide();
            pane->setParent(nullptr);
        }
}

QList<PreferencesPane *> PreferencesWindow::panes() const
{
    QList<PreferencesPane *> out;
    for (PreferencesPane *pane : mPanes)
        if (pane)
            out.append(pane);
    return out;
}

QAction *PreferencesWindow::toolbarItem(const QString &identifier) const
{
    for (QAction *item : mItems->actions())
        if (item->objectName() == identifier)
            return item;
    return nullptr;
}

bool PreferencesWindow::commitSelected()
{
    // A pane whose view never loaded shows nothing the user could have
    // changed: committing it would write the layout's values over the store.
    return !mSelected || !mSelected->isViewLoaded() || mSelected->commitEditing();
}

bool PreferencesWindow::selectPaneWithIdentifier(const QString &identifier)
{
    PreferencesPane *target = nullptr;
    for (PreferencesPane *pane : panes())
        if (pane->identifier() == identifier)
            target = pane;
    if (!target)
        return false;
    if (target != mSelected) {
        if (!commitSelected())
            return false;
        mSelected = target;
        mStack->setCurrentWidget(target);
        Preferences &prefs = Preferences::shared();
        prefs.setValue(QLatin1String(kLastPaneKey), identifier);
        prefs.flush();
    }
    toolbarItem(identifier)->setChecked(true);
    target->loadView();
    return true;
}

void PreferencesWindow::showWindow()
{
    show();
    raise();
    activateWindow();
}

void PreferencesWindow::closeEvent(QCloseEvent *event)
{
    if (!commitSelected()) {
        event->ignore();
        return;
    }
    rememberFrame();
    Preferences::shared().flush();
    event->accept();
}

void PreferencesWindow::showEvent(QShowEvent *event)
{
    if (mSelected)
        mSelected->loadView();
    if (!mFrameRestored && !event->spontaneous()) {
        // First time on screen: room for the largest pane, and not cramped.
        mFrameRestored = true;
        resize(sizeHint().expandedTo(QSize(640, 480)));
    }
    QWidget::showEvent(event);
}

void PreferencesWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    rememberFrame();
}

void PreferencesWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rememberFrame();
}

void PreferencesWindow::rememberFrame()
{
    // Only a frame the window had on screen is worth keeping.
    if (isVisible())
        Preferences::shared().setValue(QLatin1String(kFrameKey), saveGeometry());
}
