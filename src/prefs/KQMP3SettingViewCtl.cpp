#include "prefs/KQMP3SettingViewCtl.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "prefs/PrefsImages.h"
#include "prefs/PrefsKeys.h"

KQMP3SettingViewCtl::KQMP3SettingViewCtl(QWidget *parent) : PreferencesPane(parent)
{
    setObjectName(identifier());
    boxStrip = new QGroupBox(L10n::text("prefs_mp3_box"));
    boxStrip->setObjectName(QStringLiteral("boxStrip"));
    _btnStripAPE = new QCheckBox(L10n::text("prefs_strip_ape"));
    _btnStripAPE->setObjectName(QStringLiteral("_btnStripAPE"));
    _btnStipID3V1 = new QCheckBox(L10n::text("prefs_strip_id3v1"));
    _btnStipID3V1->setObjectName(QStringLiteral("_btnStipID3V1"));
    auto *note = new QLabel(L10n::text("prefs_mp3_note"));
    note->setObjectName(QStringLiteral("lblMP3Note"));
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    auto *box = new QVBoxLayout(boxStrip);
    box->setSpacing(8);
    box->addWidget(_btnStripAPE);
    box->addWidget(_btnStipID3V1);
    box->addSpacing(4);
    box->addWidget(note);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(boxStrip);
    layout->addStretch(1);
}

QIcon KQMP3SettingViewCtl::toolbarImage() const { return PrefsImages::image(toolbarImageName()); }

QString KQMP3SettingViewCtl::toolbarLabel() const { return L10n::text("MP3 Tags"); }

void KQMP3SettingViewCtl::viewDidLoad()
{
    Preferences &prefs = Preferences::shared();
    _btnStripAPE->setChecked(prefs.boolValue(PrefsKeys::kStripAPEInMP3));
    _btnStipID3V1->setChecked(prefs.boolValue(PrefsKeys::kStripID3V1InMP3));
}

bool KQMP3SettingViewCtl::commitEditing()
{
    loadView();
    Preferences &prefs = Preferences::shared();
    prefs.setValue(PrefsKeys::kStripAPEInMP3, _btnStripAPE->isChecked());
    prefs.setValue(PrefsKeys::kStripID3V1InMP3, _btnStipID3V1->isChecked());
    prefs.flush();
    return true;
}
