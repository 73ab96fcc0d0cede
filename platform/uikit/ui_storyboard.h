#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"

class UIViewController;

// A storyboard: screens registered under a name, each made by a function, one of them the initial
// screen. Screens made from it know their storyboard.
class UIStoryboard : public NSObject {
public:
    using ScreenBuilder = std::function<std::shared_ptr<UIViewController>()>;

    // Registers (or replaces) the storyboard of the name.
    static void registerStoryboard(const std::string& name, const std::string& initialIdentifier,
                                   std::map<std::string, ScreenBuilder> screens);
    static void unregisterStoryboard(const std::string& name);
    // Null when no storyboard has the name.
    static std::shared_ptr<UIStoryboard> storyboardWithName(const std::string& name);

    UIStoryboard(std::string name, std::string initialIdentifier, std::map<std::string, ScreenBuilder> screens);
    const std::string& name() const { return name_; }
    // A new screen; null when there is no such screen.
    std::shared_ptr<UIViewController> instantiateInitialViewController();
    std::shared_ptr<UIViewController> instantiateViewControllerWithIdentifier(const std::string& identifier);

private:
    std::string name_;
    std::string initialIdentifier_;
    std::map<std::string, ScreenBuilder> screens_;
};

using UIStoryboardPtr = std::shared_ptr<UIStoryboard>;
