#include "platform/KQNotificationCenter.h"

KQNotificationCenter *KQNotificationCenter::defaultCenter()
{
    static KQNotificationCenter *center = new KQNotificationCenter;
    return center;
}
