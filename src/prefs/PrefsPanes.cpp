#include "prefs/PrefsPanes.h"

#include "platform/L10n.h"
#include "platform/PreferencesWindow.h"
#include "prefs/KQLyricSettingViewCtl.h"
#include "prefs/KQMP3SettingViewCtl.h"
#include "prefs/KQServicesSettingViewCtl.h"
#include "prefs/KQTrustedPathViewCtl.h"

PreferencesWindow *PrefsPanes::createWindow(QWidget *parent)
{
    const QList<PreferencesPane *> panes{new KQLyricSettingViewCtl, new KQMP3SettingViewCtl,
                                         KQTrustedPathViewCtl::sharedInstance(), new KQServicesSettingViewCtl};
    return new PreferencesWindow(panes, L10n::text("Preferences"), parent);
}
