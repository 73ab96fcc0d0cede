/*
 * Gives the hub server two callbacks about casting. They keep no state and look up the shared
 * controller at each call, so their answers follow the cast as it changes.
 */
#include "app/UI/Application/KZHubServerCastConditions.h"

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/ChromeCast/KZChromeCastController.h"
#include "app/ChromeCast/KZChromeDeviceManager.h"
#include "app/Device/KZDevice.h"

KZHubServer::Conditions KZHubServerCastConditions() {
    KZHubServer::Conditions conditions;
    conditions.hasChromecastReceiver = [] {
        auto cast = KZChromeCastController::sharedChromeCastController();
        if (!cast) return false;
        // A receiver cast to keeps the server after its announcement went: it may still read from it.
        return cast->isChromeCasting() || (cast->chromeCastDeviceManager() && !cast->chromeCastDeviceManager()->devices().empty());
    };
    conditions.isServingChromecastItem = [] {
        auto cast = KZChromeCastController::sharedChromeCastController();
        if (!cast) return false;
        // An export during a cast is enough by itself, whatever the active item is.
        if (KZHubServer::sharedServer()->isExporting() && cast->isChromeCasting()) return true;
        const auto& item = cast->activeItem();
        // The type is a set of bits, so an item with other bits beside the local one still counts.
        return item && (item->deviceTypeMask() & KZDeviceType_Local) != 0 && !KZMediaItem::isCloudItem(*item);
    };
    return conditions;
}
