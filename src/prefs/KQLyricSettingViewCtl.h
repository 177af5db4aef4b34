#pragma once
// The "Download" pane of the preferences window: how lyrics and covers are
// downloaded. Its controls show the store when the view is first loaded and
// go back into it only at commitEditing (leaving the pane, closing the window).
#include "platform/PreferencesWindow.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;

class KQLyricSettingViewCtl : public PreferencesPane {
    Q_OBJECT
public:
    explicit KQLyricSettingViewCtl(QWidget *parent = nullptr);

    QString identifier() const override { return QStringLiteral("LyricSetting"); }
    QString toolbarImageName() const { return QStringLiteral("Download"); }
    QIcon toolbarImage() const override;
    QString toolbarLabel() const override { return QStringLiteral("Download"); }  // not localised
    // "TrimLRCTime", "PopLRCWnd", "ServerType", "ArtWorkDownloadOptionsKey"; flushes.
    bool commitEditing() override;

    // Radio groups: the value is the id (tag) of the checked button.
    QGroupBox *_boxLyric = nullptr;
    QGroupBox *_boxArtwork = nullptr;
    QCheckBox *chkTrim = nullptr;
    QButtonGroup *mtrixServer = nullptr;
    QButtonGroup *mtrixPopTip = nullptr;
    QButtonGroup *_mtrixArtworkOption = nullptr;

public slots:
    // The no-match choice applies to the QianQian service only.
    void mtrixServerDown();

protected:
    void viewDidLoad() override;

private:
    void buildLayout();
    QLabel *mLblPopTip = nullptr;
};
