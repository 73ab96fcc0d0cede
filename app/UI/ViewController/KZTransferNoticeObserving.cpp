/*
 * Hooks one observer up to three transfer notices on the default center, one block per notice.
 */
#include "app/UI/ViewController/KZTransferNoticeObserving.h"

#include <utility>

#include "app/Device/KZDeviceMediaTransfer.h"

void KZObserveTransferNotices(const void* observer, NSNotificationCenter::Block stateChanged,
                              NSNotificationCenter::Block progressed, NSNotificationCenter::Block rateChanged) {
    auto& center = NSNotificationCenter::defaultCenter();
    // The empty Value() names no particular sender, so notices from every transfer reach the
    // blocks.
    center.addObserver(observer, KZDeviceMediaTransferStateDidChangeNotification, Value(), std::move(stateChanged));
    center.addObserver(observer, KZDeviceMediaTransferDidProgressNotification, Value(), std::move(progressed));
    center.addObserver(observer, KZDeviceMediaTransferRateDidChangeNotification, Value(), std::move(rateChanged));
}
