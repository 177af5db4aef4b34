#include "support/KQConfigManager.h"

#include "platform/KQLog.h"
#include "platform/Preferences.h"
#include "support/MakerKeys.h"
#include "support/MakerRules.h"
#include "support/MakerService.h"

KQConfigManager &KQConfigManager::sharedInstance()
{
    // Never destroyed: a request may still be pending when the process ends.
    static KQConfigManager *manager = new KQConfigManager;
    return *manager;
}

QUrl KQConfigManager::configUrl() { return MakerService::configUrl(); }

void KQConfigManager::getOnlineConfig()
{
    // Without a maker host nothing is sent (said once at launch).
    MakerService::get(configUrl(), this, [this](const HttpResult &r) {
        if (r.ok())
            requestDidFinishLoad(r);
        else
            requestDidFailLoadWithError(r, r.errorText);
    });
}

// The stored switches are the service's word; the features they name stay on
// whatever it says.
bool KQConfigManager::supportVOB() const { return true; }

bool KQConfigManager::experimental() const { return true; }

void KQConfigManager::setSupportVOB(bool value)
{
    Preferences::shared().setValue(MakerKeys::kSupportVOB, value);
    Preferences::shared().flush();
}

void KQConfigManager::setExperimental(bool value)
{
    Preferences::shared().setValue(MakerKeys::kExperimental, value);
    Preferences::shared().flush();
}

void KQConfigManager::requestDidFinishLoad(const HttpResult &request)
{
    const MakerRules::ConfigSwitches switches = MakerRules::configAnswer(request.body);
    setSupportVOB(switches.supportVOB);
    setExperimental(switches.experimental);
    emit configRequestFinished(true);
}

void KQConfigManager::requestDidFailLoadWithError(const HttpResult &, const QString &error)
{
    KQLog(QStringLiteral("get configure error : %1").arg(error));
    emit configRequestFinished(false);
}
