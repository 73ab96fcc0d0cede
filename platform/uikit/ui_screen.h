#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/ns_object.h"
#include "platform/graphics/cg_geometry.h"

// The display the main window covers: 320 x 568 points for the phone idiom (320 x 480 when the user
// default "screenPhoneHeight" is 480, the older phones), 768 x 1024 for the tablet, two pixels a point. Its coordinates stay those of portrait whatever the interface's orientation.
//
// Other screens (a second display of the window build, or one a test connects) come and go with the
// connect and disconnect notifications, the screen as their object. Windows are shown on the main
// screen unless given another; only the main screen's windows are drawn in the app's window and take
// touches.
inline const char* const UIScreenPhoneHeightKey = "screenPhoneHeight";

class UIScreen : public NSObject {
public:
    static std::shared_ptr<UIScreen> mainScreen();
    // The main screen first, then the others in the order they connected.
    static std::vector<std::shared_ptr<UIScreen>> screens();
    // A screen of the size connects (posts the connect notification).
    static std::shared_ptr<UIScreen> connectScreen(const CGSize& size);
    // The screen disconnects (posts the disconnect notification); the main screen stays.
    static void disconnectScreen(const std::shared_ptr<UIScreen>& screen);

    UIScreen() = default;
    explicit UIScreen(const CGSize& size) : size_(size) {}
    CGRect bounds() const;
    // The bounds less the status bar's strip (as the interface is turned); the bounds while it is hidden.
    CGRect applicationFrame() const;
    double scale() const { return 2.0; }

private:
    std::optional<CGSize> size_;
};

inline const char* const UIScreenDidConnectNotification = "UIScreenDidConnectNotification";
inline const char* const UIScreenDidDisconnectNotification = "UIScreenDidDisconnectNotification";
