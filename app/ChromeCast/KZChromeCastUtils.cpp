#include "app/ChromeCast/KZChromeCastUtils.h"

#include <mutex>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "platform/dispatch/queue.h"

namespace {
std::mutex castabilityMutex;
KZChromeCastUtils::Check& installedCastabilityCheck() {
    static KZChromeCastUtils::Check check;
    return check;
}
}  // namespace

void KZChromeCastUtils::isCastableMediaItem(const std::shared_ptr<KZMediaItem>& item, CastableHandler handler) {
    Check check;
    {
        std::lock_guard lock(castabilityMutex);
        check = installedCastabilityCheck();
    }
    if (check) {
        check(item, std::move(handler));
        return;
    }
    NSErrorPtr error;
    if (item && (item->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue() & KZMediaLocalFileLocationITunes))
        error = NSError::errorWithDomain("KZChromeCast", -3);
    DispatchQueue::global()->async([handler = std::move(handler), error] {
        if (handler) handler(error);
    });
}

void KZChromeCastUtils::setCastabilityCheck(Check check) {
    std::lock_guard lock(castabilityMutex);
    installedCastabilityCheck() = std::move(check);
}
