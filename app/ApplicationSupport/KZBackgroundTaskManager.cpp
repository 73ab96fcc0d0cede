#include "app/ApplicationSupport/KZBackgroundTaskManager.h"

#include "platform/device/cl_location_manager.h"

bool KZBackgroundTaskManager::infiniteTaskAvailable() {
    return CLLocationManager::significantLocationChangeMonitoringAvailable();
}
