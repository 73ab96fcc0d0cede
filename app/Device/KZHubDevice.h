#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/Device/KZDevice.h"
#include "platform/foundation/ns_date.h"

// The base of every device that speaks the media API. It keeps the peer's clock from the Date headers
// of the peer's responses, so requests can be stamped in the peer's own time.
class KZHubDevice : public KZDevice {
public:
    using Clock = std::function<NSDate()>;

    using KZDevice::KZDevice;

    // Takes the peer's time from a response's Date header (RFC 1123); an unreadable text forgets it. A
    // desktop user library hands the text to its server. The offset from the previous peer time (from
    // the reference date 2001-01-01 for the first header; 0 for an unreadable one) goes to
    // onDeviceDateChangedWithOffset, later on the main queue.
    void setDeviceDateFromRFC1123String(const std::optional<std::string>& text);
    // The peer's time now: the last header's time plus what passed on the phone since; the phone's
    // time without one. A desktop user library answers its server's, nil without a server.
    std::optional<NSDate> deviceDate() const;
    virtual void onDeviceDateChangedWithOffset(double) {}
    // A request to the peer got no answer within its time-out; called on the thread that ran it.
    virtual void onHubRequestUnanswered() {}

    // The desktop server that keeps the clock of a desktop user library; none for other devices.
    virtual std::shared_ptr<KZHubDevice> parentHubDevice() const { return nullptr; }
    // The phone's clock (tests put another in place).
    void setClock(Clock clock);

protected:
    // The phone's time on the device's clock.
    NSDate phoneNow() const;

private:

    mutable std::mutex clockMutex_;
    Clock clock_;
    std::optional<NSDate> deviceDate_;
    std::optional<NSDate> localDateAtMomentOfLatestDeviceDateUpdate_;
};
