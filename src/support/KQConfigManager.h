#pragma once
// The remote switches: asked of the maker's service once per launch, kept in
// the preferences store ("SupportVOBKey", "ExperimentalKey"). The readers
// answer true whatever is stored, so nothing the service says can switch a
// feature off.
//
// With no maker host set (Services/MakerHost empty, the default), nothing is
// sent and the stored switches stay as they are. The request runs on the
// request queue (no cache, replies of at most 1 MB); its answer arrives later
// on the main thread and is never shown.
#include <QObject>
#include <QUrl>

#include "platform/HttpClient.h"

class KQConfigManager : public QObject {
    Q_OBJECT
public:
    // The one manager, made at first use (main thread); never destroyed.
    static KQConfigManager &sharedInstance();

    // Sends the configuration request (nothing without a maker host).
    void getOnlineConfig();
    // The address getOnlineConfig asks; empty without a maker host.
    static QUrl configUrl();

    bool supportVOB() const;
    bool experimental() const;
    // Store the switch and write the preferences to disk at once.
    void setSupportVOB(bool value);
    void setExperimental(bool value);

    // Completion of the request.
    void requestDidFinishLoad(const HttpResult &request);
    void requestDidFailLoadWithError(const HttpResult &request, const QString &error);

signals:
    // After the answer was handled, or the failure logged.
    void configRequestFinished(bool ok);

private:
    KQConfigManager() = default;
};
