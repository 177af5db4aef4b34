#include "platform/KQNotificationCenter.h"

KQNotificationCenter *KQNotificationCenter::defaultCenter()
{
    static KQNotificationCenter *center = [] {
        // Workers post status changes too: the file pointer must be queueable.
        qRegisterMetaType<OrvaAudioFile *>();
        return new KQNotificationCenter;
    }();
    return center;
}
