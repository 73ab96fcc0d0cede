#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"
#include "platform/graphics/cg_geometry.h"

class KZMediaItem;

enum KZDeviceType : unsigned {
    KZDeviceTypeLocal = 1,
    KZDeviceTypeDesktopServerUser = 2,
    KZDeviceTypeCloud = 4,
    KZDeviceTypePhone = 8,
    KZDeviceTypeStorageDrive = 16,
    KZDeviceTypeFacebook = 512,
    KZDeviceTypeWebVideo = 1024,
    KZDeviceTypeDesktopServer = 2048,
    KZDeviceTypeTwitter = 4096,
};

enum KZDeviceState : int {
    KZDeviceStateDisconnected = 0,
    KZDeviceStateUnreachable = 1,
    KZDeviceStateReachable = 2,
    KZDeviceStateConnected = 3,
};

inline constexpr const char* KZLocalDeviceIdentifier = "KZLocalDeviceIdentifier";

// What a device answers when asked for a playable URL of one of its items.
struct KZResolvedPlayback {
    Value properties;         // item properties to apply (dictionary), or none; an explicit null drops a key
    bool flag = false;
    int deliveryType = 1;
    int bitRate = -1;         // -1: none chosen
    int cloudStatus = 0;
    int videoOrientation = 0;
    NSErrorPtr error;
};

// A media source or target: the phone itself, a cloud library, a desktop server, another phone...
class KZDevice : public NSObject {
public:
    using ResolvePlaybackHandler = std::function<void(const KZResolvedPlayback&)>;

    KZDevice(std::string identifier, unsigned type) : identifier_(std::move(identifier)), type_(type) {}

    const std::string& identifier() const { return identifier_; }
    // Device-type bits, fixed for the life of the device.
    unsigned type() const { return type_; }
    int state() const { return state_; }
    void setState(int state) { state_ = state; }

    // Asks for the URL to play an item at most at the given bit rate (on a cast receiver, when given).
    // The handler runs once. The base device answers, asynchronously on the caller's queue, with no
    // properties, delivery type 1, bit rate -1 and no error.
    virtual void resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate,
                                    const NSObjectPtr& chromeCastDevice, unsigned options,
                                    ResolvePlaybackHandler handler);

    // The HTTP(S) URL from which one of this device's artwork URLs is fetched at about the size (pixels),
    // given the URL and its text after the device's artwork prefix; the base device has none.
    virtual NSURL downloadURLForArtworkURL(const NSURL& artworkURL, const std::string& urlRelativeString, const CGSize& size);

private:
    std::string identifier_;
    unsigned type_;
    std::atomic<int> state_{KZDeviceStateDisconnected};
};

using KZDevicePtr = std::shared_ptr<KZDevice>;
