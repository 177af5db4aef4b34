#pragma once
// Process-wide named notifications. Connect with a context object living on
// the main thread: a signal sent from a worker then arrives queued.
#include <QObject>
#include <memory>

class OrvaAudioFile;
Q_DECLARE_OPAQUE_POINTER(OrvaAudioFile *)

class KQNotificationCenter : public QObject {
    Q_OBJECT
public:
    static KQNotificationCenter *defaultCenter();

    void postAudioItemStatusChange(OrvaAudioFile *file) { emit KQAudioItemStatusChangeNotification(file); }
    void postLoadingPrgWndCanceled() { emit KQLoadingPrgWndCanceledNotification(); }

signals:
    // object: the file whose status was set. Receivers must not keep the raw
    // pointer beyond the call; look the file up in the library instead.
    void KQAudioItemStatusChangeNotification(OrvaAudioFile *file);
    void KQLoadingPrgWndCanceledNotification();

private:
    KQNotificationCenter() = default;
};
