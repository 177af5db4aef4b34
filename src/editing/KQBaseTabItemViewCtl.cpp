#include "editing/KQBaseTabItemViewCtl.h"

#include <QCheckBox>

#include "editing/EditingKeys.h"
#include "platform/Alert.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"

KQBaseTabItemViewCtl::KQBaseTabItemViewCtl(QWidget *parent) : QWidget(parent) { }

KQBaseTabItemViewCtl::~KQBaseTabItemViewCtl() = default;

OrvaAudioFilePtr KQBaseTabItemViewCtl::audioFile() const
{
    QMutexLocker lock(&mFileMutex);
    return mAudioFile;
}

void KQBaseTabItemViewCtl::flushWithAudioItem(const OrvaAudioFilePtr &file)
{
    QMutexLocker lock(&mFileMutex);
    mAudioFile = file;
}

void KQBaseTabItemViewCtl::saveAllChkDown()
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box || !box->isChecked())
        return;

    Preferences &prefs = Preferences::shared();
    const bool dontShow = prefs.boolValue(EditingKeys::kShowSaveAllTip);
    if (!btnShowSaveAllTipChk) {
        // Kept (hidden) for the life of the panel; the alert shows its title and state.
        btnShowSaveAllTipChk = new QCheckBox(L10n::text("Do not show next time"), this);
        btnShowSaveAllTipChk->setGeometry(0, 0, 200, 30);
        btnShowSaveAllTipChk->hide();
        btnShowSaveAllTipChk->setChecked(dontShow);
    }
    if (!dontShow) {
        AlertRequest request;
        request.title = L10n::text("Important!");
        request.message = L10n::text("ApplyAllSaveAllTip");
        request.buttons = {L10n::text("OK")};
        request.checkBoxText = btnShowSaveAllTipChk->text();
        request.checkBoxChecked = btnShowSaveAllTipChk->isChecked();
        request.style = AlertRequest::Informational;
        const AlertResponse response = Alert::run(request);
        btnShowSaveAllTipChk->setChecked(response.checkBoxChecked);
    }
    prefs.setValue(EditingKeys::kShowSaveAllTip, btnShowSaveAllTipChk->isChecked());
    prefs.flush();
}
