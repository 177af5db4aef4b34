#pragma once
// The "MP3 Tags" pane: which older tags a save drops from an MP3 file. The
// save run reads "bStripAPEINMP3" and "bStripID3V1INMP3".
#include "platform/PreferencesWindow.h"

class QCheckBox;
class QGroupBox;

class KQMP3SettingViewCtl : public PreferencesPane {
    Q_OBJECT
public:
    explicit KQMP3SettingViewCtl(QWidget *parent = nullptr);

    QString identifier() const override { return QStringLiteral("MP3TagSetting"); }
    QString toolbarImageName() const { return QStringLiteral("metadataEdit"); }
    QIcon toolbarImage() const override;
    QString toolbarLabel() const override;
    // Stores both boxes as booleans and flushes.
    bool commitEditing() override;

    QGroupBox *boxStrip = nullptr;
    QCheckBox *_btnStripAPE = nullptr;
    QCheckBox *_btnStipID3V1 = nullptr;

protected:
    void viewDidLoad() override;
};
