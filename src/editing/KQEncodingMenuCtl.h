#pragma once
// The legacy text-encoding commands of the main window: the encoding button
// (its title names the chosen encoding), its pop-up menu of five groups with
// check marks and a Reset item, and applying a choice to the shown files and
// panels. The hub owns one, places btnEncoding() in its window and forwards
// its encoding operations here.
#include <QObject>
#include <QPointer>
#include <QPushButton>

class QAction;
class QMenu;
class QWidget;
class KQMainWndHub;

class KQEncodingMenuCtl : public QObject {
    Q_OBJECT
public:
    explicit KQEncodingMenuCtl(KQMainWndHub *hub, QObject *parent = nullptr);
    ~KQEncodingMenuCtl() override;

    // The display name of UTF-8 in the catalogue (empty when none is UTF-8).
    // Found once per process and logged.
    static QString utf8EncodingName();

    QPushButton *btnEncoding() const { return mBtnEncoding; }
    QMenu *encodingMenu() const { return mEncodingMenu; }

    // First call builds the menu; later calls refresh its check marks and Reset.
    QMenu *prepareEncodingMenu();
    // The current file again in the panels that re-encode text.
    void flushEditPanelWithEncodeChange();

public slots:
    void selectEncodingDown();
    void ecodingMenuItemDown(QAction *item);
    void ResetEncodingDown();
    void confirmEncoding();

private:
    QAction *addEncodingItem(QMenu *menu, const QString &name);

    KQMainWndHub *mHub;
    QPointer<QPushButton> mBtnEncoding;
    QMenu *mEncodingMenu = nullptr;
    QAction *mResetItem = nullptr;
};
