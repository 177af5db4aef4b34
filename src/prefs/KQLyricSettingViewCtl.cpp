#include "prefs/KQLyricSettingViewCtl.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "prefs/PrefsImages.h"
#include "prefs/PrefsKeys.h"

namespace {
struct Cell {
    int tag;
    const char *key;
};

// One labelled column of radio buttons in row `row` of grid; the cell tagged
// `initial` is the one the layout selects.
QButtonGroup *addRadioGroup(QWidget *owner, QGridLayout *grid, int row, const char *labelKey,
                            std::initializer_list<Cell> cells, int initial, const QString &name,
                            QLabel **labelOut = nullptr)
{
    auto *label = new QLabel(L10n::text(labelKey));
    if (labelOut)
        *labelOut = label;
    grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *group = new QButtonGroup(owner);
    group->setObjectName(name);
    for (const Cell &c : cells) {
        auto *radio = new QRadioButton(L10n::text(c.key));
        radio->setObjectName(name + QString::number(c.tag));
        radio->setChecked(c.tag == initial);
        group->addButton(radio, c.tag);
        column->addWidget(radio);
    }
    label->setBuddy(group->buttons().constFirst());
    grid->addLayout(column, row, 1);
    return group;
}

void selectTag(QButtonGroup *group, int tag)
{
    // A tag no cell carries leaves the layout's choice.
    if (QAbstractButton *b = group->button(tag))
        b->setChecked(true);
}
}  // namespace

KQLyricSettingViewCtl::KQLyricSettingViewCtl(QWidget *parent) : PreferencesPane(parent)
{
    setObjectName(identifier());
    buildLayout();
}

QIcon KQLyricSettingViewCtl::toolbarImage() const { return PrefsImages::image(toolbarImageName()); }

void KQLyricSettingViewCtl::buildLayout()
{
    _boxLyric = new QGroupBox(L10n::text("prefs_lyrics_box"));
    _boxLyric->setObjectName(QStringLiteral("_boxLyric"));
    auto *lyricGrid = new QGridLayout(_boxLyric);
    lyricGrid->setColumnStretch(1, 1);
    lyricGrid->setHorizontalSpacing(12);
    lyricGrid->setVerticalSpacing(10);
    chkTrim = new QCheckBox(L10n::text("prefs_trim_lrc"));
    chkTrim->setObjectName(QStringLiteral("chkTrim"));
    chkTrim->setToolTip(L10n::text("prefs_trim_lrc_tip"));
    lyricGrid->addWidget(chkTrim, 0, 0, 1, 2);
    // The layout selects "none", so an unknown stored value never switches a
    // lookup on when the pane is committed; likewise "ask" and "replace",
    // the registered defaults of the other two groups.
    mtrixServer = addRadioGroup(
        this, lyricGrid, 1, "prefs_server_label",
        {{0, "prefs_server_qianqian"}, {1, "prefs_server_baidu"}, {3, "prefs_server_lrclib"}, {2, "prefs_server_none"}},
        2, QStringLiteral("mtrixServer"));
    mtrixPopTip = addRadioGroup(this, lyricGrid, 2, "prefs_poptip_label",
                                {{1, "prefs_poptip_ask"}, {2, "prefs_poptip_first"}, {0, "prefs_poptip_skip"}}, 1,
                                QStringLiteral("mtrixPopTip"), &mLblPopTip);
    connect(mtrixServer, &QButtonGroup::idClicked, this, &KQLyricSettingViewCtl::mtrixServerDown);

    _boxArtwork = new QGroupBox(L10n::text("prefs_artwork_box"));
    _boxArtwork->setObjectName(QStringLiteral("_boxArtwork"));
    auto *artworkGrid = new QGridLayout(_boxArtwork);
    artworkGrid->setColumnStretch(1, 1);
    artworkGrid->setHorizontalSpacing(12);
    _mtrixArtworkOption =
        addRadioGroup(this, artworkGrid, 0, "prefs_artwork_label",
                      {{0, "prefs_artwork_replace"}, {1, "prefs_artwork_first"}, {2, "prefs_artwork_last"}}, 0,
                      QStringLiteral("_mtrixArtworkOption"));

    // Both groups' labels end on one line.
    int labelWidth = 0;
    for (QGridLayout *grid : {lyricGrid, artworkGrid})
        for (int row = 0; row < grid->rowCount(); ++row)
            if (QLayoutItem *item = grid->itemAtPosition(row, 0); item && item->widget() && item->widget() != chkTrim)
                labelWidth = std::max(labelWidth, item->widget()->sizeHint().width());
    lyricGrid->setColumnMinimumWidth(0, labelWidth);
    artworkGrid->setColumnMinimumWidth(0, labelWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(14);
    layout->addWidget(_boxLyric);
    layout->addWidget(_boxArtwork);
    layout->addStretch(1);
    mtrixServerDown();
}

void KQLyricSettingViewCtl::viewDidLoad()
{
    Preferences &prefs = Preferences::shared();
    chkTrim->setChecked(prefs.boolValue(PrefsKeys::kTrimLRCTime));
    selectTag(mtrixPopTip, prefs.intValue(PrefsKeys::kPopLRCWnd));
    selectTag(mtrixServer, prefs.intValue(PrefsKeys::kServerType));
    selectTag(_mtrixArtworkOption, prefs.intValue(PrefsKeys::kArtWorkDownloadOptions));
    mtrixServerDown();
}

void KQLyricSettingViewCtl::mtrixServerDown()
{
    const bool qianqian = mtrixServer->checkedId() == 0;
    for (QAbstractButton *b : mtrixPopTip->buttons())
        b->setEnabled(qianqian);
    mLblPopTip->setEnabled(qianqian);
}

bool KQLyricSettingViewCtl::commitEditing()
{
    loadView();  // never store the layout's values over what was never shown
    Preferences &prefs = Preferences::shared();
    prefs.setValue(PrefsKeys::kTrimLRCTime, chkTrim->isChecked());
    prefs.setValue(PrefsKeys::kPopLRCWnd, mtrixPopTip->checkedId());
    prefs.setValue(PrefsKeys::kServerType, mtrixServer->checkedId());
    prefs.setValue(PrefsKeys::kArtWorkDownloadOptions, _mtrixArtworkOption->checkedId());
    prefs.flush();
    return true;
}
