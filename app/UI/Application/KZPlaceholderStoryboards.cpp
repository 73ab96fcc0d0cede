#include "app/UI/Application/KZPlaceholderStoryboards.h"

#include <memory>

#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "platform/uikit/ui_storyboard.h"

namespace {

const char* const kInitialIdentifier = "initial";

void registerUnlessPresent(const char* name, bool firstRun) {
    if (UIStoryboard::storyboardWithName(name)) return;
    auto plain = [] { return std::make_shared<UIViewController>(); };
    std::map<std::string, UIStoryboard::ScreenBuilder> screens{{kInitialIdentifier, plain}};
    if (firstRun) screens[KZPendingAccountViewControllerIdentifier] = plain;
    UIStoryboard::registerStoryboard(name, kInitialIdentifier, std::move(screens));
}

}  // namespace

void KZRegisterPlaceholderStoryboards() {
    registerUnlessPresent(KZFirstRunStoryboardNamePhone, true);
    registerUnlessPresent(KZFirstRunStoryboardNameTablet, true);
    registerUnlessPresent(KZMainStoryboardNamePhone, false);
    registerUnlessPresent(KZMainStoryboardNameTablet, false);
}
