/*
 * Fills gaps among the main storyboards with an empty screen, so that both names can be looked up.
 */
#include "app/UI/Application/KZPlaceholderStoryboards.h"

#include <memory>

#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "platform/uikit/ui_storyboard.h"

namespace {

const char* const kInitialIdentifier = "initial";

void registerUnlessPresent(const char* name) {
    // An existing storyboard is kept, so the real screens have to be registered before this runs.
    if (UIStoryboard::storyboardWithName(name)) return;
    auto plain = [] { return std::make_shared<UIViewController>(); };
    // Each call of the factory makes a new controller, so no two windows share one.
    UIStoryboard::registerStoryboard(name, kInitialIdentifier, {{kInitialIdentifier, plain}});
}

}  // namespace

void KZRegisterPlaceholderStoryboards() {
    registerUnlessPresent(KZMainStoryboardNamePhone);
    registerUnlessPresent(KZMainStoryboardNameTablet);
}
