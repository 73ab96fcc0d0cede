/*
 * Keeps a peer's clock as a pair, the time in its last Date header and the phone's time when that
 * was stored, and works out the present peer time from the two. One mutex covers the pair, so a
 * reader cannot combine a new header with an old phone time.
 */
#include "app/Device/KZHubDevice.h"

#include "app/Categories/NSDate+KZ.h"
#include "platform/dispatch/queue.h"

// Takes no lock, because the callers below already hold clockMutex_, a std::mutex that must not be
// locked twice by one thread.
NSDate KZHubDevice::phoneNow() const { return clock_ ? clock_() : NSDate::date(); }

void KZHubDevice::setClock(Clock clock) {
    std::lock_guard lock(clockMutex_);
    clock_ = std::move(clock);
}

void KZHubDevice::setDeviceDateFromRFC1123String(const std::optional<std::string>& text) {
    if (!text) return;
    if (type() == KZDeviceType_PC) {
        if (auto parent = parentHubDevice()) {
            parent->setDeviceDateFromRFC1123String(text);
            return;
        }
    }
    const std::optional<NSDate> parsed = dateFromRFC1123String(text);
    double offset = 0;
    {
        std::lock_guard lock(clockMutex_);
        if (parsed) {
            const NSDate previous = deviceDate_.value_or(NSDate::dateWithTimeIntervalSinceReferenceDate(0));
            // Measured from the previous header, not from the running peer time: 12:00 followed by
            // 12:10 gives 600, however long the phone waited between.
            offset = parsed->timeIntervalSinceDate(previous);
        }
        deviceDate_ = parsed;
        localDateAtMomentOfLatestDeviceDateUpdate_ = phoneNow();
    }
    std::weak_ptr<NSObject> weakSelf = weak_from_this();
    DispatchQueue::main()->async([weakSelf, offset] {
        if (auto self = std::static_pointer_cast<KZHubDevice>(weakSelf.lock())) self->onDeviceDateChangedWithOffset(offset);
    });
}

std::optional<NSDate> KZHubDevice::deviceDate() const {
    if (type() == KZDeviceType_PC) {
        auto parent = parentHubDevice();
        return parent ? parent->deviceDate() : std::nullopt;
    }
    std::lock_guard lock(clockMutex_);
    const NSDate now = phoneNow();
    if (!deviceDate_ || !localDateAtMomentOfLatestDeviceDateUpdate_) return now;
    return deviceDate_->dateByAddingTimeInterval(now.timeIntervalSinceDate(*localDateAtMomentOfLatestDeviceDateUpdate_));
}
