#include "support/MakerService.h"

#include "platform/Services.h"
#include "support/GlobalFun.h"
#include "support/MakerKeys.h"
#include "support/MakerRules.h"

QString MakerService::base() { return Services::base(QLatin1String(Services::kMakerHost)); }

bool MakerService::isConfigured() { return !base().isEmpty(); }

QUrl MakerService::configUrl()
{
    // The short version as the build states it, not normalised.
    return MakerRules::endpoint(base(), MakerKeys::kConfigPath,
                                MakerRules::configArguments(QStringLiteral(VELMORA_VERSION), GlobalFun::bundleID(),
                                                            GlobalFun::getSystemVersionString()));
}

QUrl MakerService::reportUrl()
{
    const QString host = base();
    if (host.isEmpty())
        return {};  // no identifier is made for a report that is not sent
    return MakerRules::endpoint(host, MakerKeys::kReportStartupPath,
                                MakerRules::reportArguments(GlobalFun::getAppBuildVersion(), GlobalFun::bundleID(),
                                                            GlobalFun::getSystemVersionString(), GlobalFun::getGUID()));
}

QUrl MakerService::productsUrl() { return MakerRules::endpoint(base(), MakerKeys::kProductsPath, {}); }

RequestOptions MakerService::requestOptions()
{
    RequestOptions options;
    options.useCache = false;
    options.maxBytes = MakerKeys::kMaxBodyBytes;
    return options;
}

RequestQueue::RequestId MakerService::get(const QUrl &url, QObject *owner, RequestQueue::Callback done)
{
    if (url.isEmpty())
        return 0;
    return RequestQueue::shared().get(url, owner, std::move(done), requestOptions());
}
