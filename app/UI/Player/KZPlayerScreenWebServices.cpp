/*
 * Overwrites three members of the shared services with calls into the web player screen and the
 * web-video device, leaving the other members as they were.
 */
#include "app/UI/Player/KZPlayerScreenWebServices.h"

#include <memory>

#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "app/UI/Player/KZPlayerScreenServices.h"
#include "app/UI/Player/KZWebPlayerViewController_iPhone.h"

void KZInstallPlayerScreenWebServices() {
    auto& services = KZPlayerScreenServices::shared();
    services.webPlayerCanPlayMediaItem = [](const KZMediaItemPtr& item) { return KZWebPlayerViewController_iPhone::canPlayMediaItem(item); };
    services.makeWebPlayerViewController = [](const KZMediaItemPtr& item) -> std::shared_ptr<KZMediaPlayerViewController> {
        return KZWebPlayerViewController_iPhone::create(item);
    };
    services.handleVideoPlayedFromWebIfNeeded = [](const KZMediaItemPtr& item) {
        // Looked up on each call, not captured at install. When the manager returns no device of
        // this type, the report is dropped.
        auto device = std::dynamic_pointer_cast<KZTessolanWebVideoDevice>(KZDeviceManager::deviceManager()->tessolanWebVideoDevice());
        if (device) device->handleVideoPlayedFromWebIfNeeded(item);
    };
}
