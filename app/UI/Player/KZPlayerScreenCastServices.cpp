/*
 * Joins the player screens and the cast controller in both directions through stored functions.
 * The controller's environment gets functions that query and present the player, while the shared
 * screen services get functions that read and drive the controller. Those functions look up the
 * shared controller when called and hold no reference to it, so a later reset of the controller is
 * picked up. With no controller they give zero, null or an empty result, or do nothing.
 */
#include "app/UI/Player/KZPlayerScreenCastServices.h"

#include <memory>
#include <optional>
#include <string>

#include "app/ChromeCast/KZChromeCastUtils.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/Player/KZMediaPlayerViewController.h"
#include "app/UI/Player/KZPlayerScreenServices.h"
#include "platform/dispatch/queue.h"

KZChromeCastController::Environment KZPlayerScreensCastEnvironment() {
    KZChromeCastController::Environment environment;
    environment.isPlayerViewControllerPresented = [] { return KZMediaPlayerViewController::isPlayerViewControllerPresented(); };
    environment.showPlayerViewControllerForMediaItem = [](const KZMediaItemPtr& item, bool resume, const UIViewControllerPtr& presenter) {
        KZMediaPlayerViewController::showPlayerViewControllerForMediaItem(item, resume, presenter);
    };
    return environment;
}

void KZInstallPlayerScreenCastServices() {
    // A play's report names the receiver it was cast to (installed before anything makes the tracker).
    KZEventTracker::Environment tracking;
    // The ID stays empty when there is no controller or no selected receiver.
    tracking.selectedChromeCastDeviceID = []() -> std::optional<std::string> {
        std::optional<std::string> identifier;
        auto read = [&identifier] {
            auto cast = KZChromeCastController::sharedChromeCastController();
            if (const auto& device = cast ? cast->selectedChromeCastDevice() : nullptr) identifier = device->deviceID();
        };
        // A synchronous dispatch from the main thread to its own queue would wait on itself, so
        // the read runs directly there. From elsewhere sync returns after the read is done, which
        // keeps the captured local valid.
        if (DispatchQueue::isMainThread()) read();
        else DispatchQueue::main()->sync(read);
        return identifier;
    };
    KZEventTracker::setEnvironmentForSharedTracker(std::move(tracking));
    KZChromeCastController::resetSharedChromeCastController(KZPlayerScreensCastEnvironment());

    auto& services = KZPlayerScreenServices::shared();
    // The choice of a player screen asks from a global queue; the cast controller lives on the main thread.
    services.castReceiverCount = [] {
        int count = 0;
        auto read = [&count] {
            auto cast = KZChromeCastController::sharedChromeCastController();
            count = cast ? static_cast<int>(cast->chromeCastDeviceManager()->devices().size()) : 0;
        };
        // Same choice as for the device ID; the caller blocks until the main thread has counted.
        if (DispatchQueue::isMainThread()) read();
        else DispatchQueue::main()->sync(read);
        return count;
    };
    services.selectedCastDevice = [] {
        auto cast = KZChromeCastController::sharedChromeCastController();
        return cast ? NSObjectPtr(cast->selectedChromeCastDevice()) : NSObjectPtr();
    };
    services.castDeviceFriendlyName = [](const NSObjectPtr& device) {
        // A null device or one of another type fails the cast and gives an empty name.
        auto receiver = std::dynamic_pointer_cast<KZChromeDevice>(device);
        return receiver ? receiver->friendlyName() : std::string();
    };
    services.selectCastDevice = [](const NSObjectPtr& device) {
        // A null device clears the selection, and so does an object that is not a KZChromeDevice,
        // because the cast turns it into null.
        if (auto cast = KZChromeCastController::sharedChromeCastController())
            cast->setSelectedChromeCastDevice(std::dynamic_pointer_cast<KZChromeDevice>(device));
    };
    services.loadCastMediaItem = [](const KZMediaItemPtr& item, int videoOrientation) {
        if (auto cast = KZChromeCastController::sharedChromeCastController()) cast->setMediaItemToLoad(item, videoOrientation);
    };
    services.isCastableMediaItem = [](const KZMediaItemPtr& item, std::function<void(const NSErrorPtr&)> handler) {
        KZChromeCastUtils::isCastableMediaItem(item, std::move(handler));
    };
}
