#include "editing/KQEncodingMenuCtl.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "editing/EditorRules.h"
#include "editing/KQEditorViewController.h"
#include "editing/KQSummaryViewController.h"
#include "editing/KQSummaryWndCtl.h"
#include "library/KQLibraryViewController.h"
#include "library/KQMainWndHub.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/TextEncodings.h"
#include "support/GlobalFun.h"

QString KQEncodingMenuCtl::utf8EncodingName()
{
    static const QString name = [] {
        QString found;
        const QString utf8 = TextEncodings::utf8Id();
        const QMap<QString, QString> &byName = TextEncodings::nameToId();
        for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
            if (it.value() == utf8) {
                found = it.key();
                break;
            }
        }
        KQLog(found);
        return found;
    }();
    return name;
}

KQEncodingMenuCtl::KQEncodingMenuCtl(KQMainWndHub *hub, QObject *parent) : QObject(parent), mHub(hub)
{
    mBtnEncoding = new QPushButton(utf8EncodingName());
    mBtnEncoding->setObjectName(QStringLiteral("btnEncoding"));
    mBtnEncoding->setToolTip(L10n::text("enc_button_tip"));
    connect(mBtnEncoding, &QPushButton::clicked, this, &KQEncodingMenuCtl::selectEncodingDown);
}

KQEncodingMenuCtl::~KQEncodingMenuCtl()
{
    delete mEncodingMenu;
    // The hub normally placed the button in its window, which then owns it.
    if (mBtnEncoding && !mBtnEncoding->parent())
        delete mBtnEncoding.data();
}

QAction *KQEncodingMenuCtl::addEncodingItem(QMenu *menu, const QString &name)
{
    QAction *item = menu->addAction(name);
    connect(item, &QAction::triggered, this, [this, item] { ecodingMenuItemDown(item); });
    return item;
}

QMenu *KQEncodingMenuCtl::prepareEncodingMenu()
{
    if (!mEncodingMenu) {
        const EditorRules::EncodingGroups groups = EditorRules::groupEncodingNames(TextEncodings::nameToId().keys());
        mEncodingMenu = new QMenu;
        mEncodingMenu->setObjectName(QStringLiteral("encodingMenu"));
        mResetItem = mEncodingMenu->addAction(QStringLiteral("Reset"));
        connect(mResetItem, &QAction::triggered, this, &KQEncodingMenuCtl::ResetEncodingDown);
        mEncodingMenu->addSeparator();
        if (!utf8EncodingName().isEmpty())
            addEncodingItem(mEncodingMenu, utf8EncodingName());
        mEncodingMenu->addSeparator();
        const std::pair<const char *, const QStringList *> subs[] = {{"Unicode", &groups.unicode},
                                                                     {"Chinese", &groups.chinese},
                                                                     {"Japanese", &groups.japanese},
                                                                     {"Western", &groups.western},
                                                                     {"Others", &groups.others}};
        for (const auto &[title, names] : subs) {
            QMenu *sub = mEncodingMenu->addMenu(QLatin1String(title));
            for (const QString &name : *names)
                addEncodingItem(sub, name);
        }
    }

    const QString current = mBtnEncoding ? mBtnEncoding->text() : utf8EncodingName();
    mResetItem->setEnabled(current != utf8EncodingName());
    auto mark = [&current](QAction *item) {
        const bool on = !item->isSeparator() && item->text() == current;
        // Only the chosen entry is checkable, so the others draw no empty box.
        item->setCheckable(on);
        item->setChecked(on);
    };
    for (QAction *top : mEncodingMenu->actions()) {
        if (QMenu *sub = top->menu()) {
            for (QAction *item : sub->actions())
                mark(item);
        } else if (top != mResetItem) {
            mark(top);
        }
    }
    return mEncodingMenu;
}

void KQEncodingMenuCtl::selectEncodingDown()
{
    QMenu *menu = prepareEncodingMenu();
    if (mBtnEncoding)
        menu->popup(mBtnEncoding->mapToGlobal(QPoint(0, mBtnEncoding->height())));
}

void KQEncodingMenuCtl::ecodingMenuItemDown(QAction *item)
{
    if (!item || !mBtnEncoding)
        return;
    mBtnEncoding->setText(item->text());
    confirmEncoding();
}

void KQEncodingMenuCtl::ResetEncodingDown()
{
    auto *item = qobject_cast<QAction *>(sender());
    KQLog(QStringLiteral("reset down:%1").arg(item ? item->text() : QStringLiteral("(null)")));
    if (mBtnEncoding)
        mBtnEncoding->setText(utf8EncodingName());
    confirmEncoding();
}

void KQEncodingMenuCtl::confirmEncoding()
{
    const QString title = mBtnEncoding ? mBtnEncoding->text() : utf8EncodingName();
    const QMap<QString, QString> &byName = TextEncodings::nameToId();
    // A title the catalogue does not know would leave no usable encoding: fall back to UTF-8.
    GlobalFun::setGEncoding(byName.value(title, TextEncodings::utf8Id()));

    KQLibraryViewController *lib = mHub ? mHub->libViewCtl() : nullptr;
    if (const OrvaAudioFileList *shown = lib ? lib->filteredItems() : nullptr) {
        for (const OrvaAudioFilePtr &file : *shown)
            file->setEncodingChanged(true);
    }
    if (mHub)
        mHub->serializeEditPanelToItem();
    flushEditPanelWithEncodeChange();
    if (lib)
        lib->reloadData();
}

void KQEncodingMenuCtl::flushEditPanelWithEncodeChange()
{
    KQEditorViewController *editor = mHub ? mHub->editViewCtl() : nullptr;
    if (!editor)
        return;
    const OrvaAudioFilePtr file = editor->audioFile();
    editor->flushWithAudioItem(file);
    KQSummaryWndCtl *summary = mHub->summaryWndCtl();
    if (summary && summary->isVisible())
        summary->summaryViewCtl()->flushWithAudioItem(file);
}
