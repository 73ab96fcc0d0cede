#pragma once

#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"

enum class UIUserInterfaceIdiom { Phone = 0, Pad = 1 };

// The user-default keys that pick the idiom ("phone" or "tablet") and the system version the app
// behaves as; both are settings of this platform.
inline const char* const UIDeviceInterfaceIdiomKey = "deviceInterfaceIdiom";
inline const char* const UIDeviceSystemVersionKey = "deviceSystemVersion";

// The machine the app runs on, as the app sees it.
class UIDevice : public NSObject {
public:
    static std::shared_ptr<UIDevice> currentDevice();

    UIUserInterfaceIdiom userInterfaceIdiom() const;
    // "7.1" unless the setting says otherwise.
    std::string systemVersion() const;
    std::string systemName() const { return "Linux"; }
    // "iPad" for the tablet idiom, else "iPhone".
    std::string model() const;
    // A random UUID (upper-case 36-character text) made once per app home and kept in
    // home/Library/identifierForVendor; "" when the home cannot hold it.
    std::string identifierForVendor() const;
    // The hardware name the kernel reports (uname's machine field, "x86_64" here).
    std::string machine() const;
};
