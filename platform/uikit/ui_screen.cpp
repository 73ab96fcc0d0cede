#include "platform/uikit/ui_screen.h"

#include "platform/uikit/ui_device.h"

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    static auto screen = std::make_shared<UIScreen>();
    return screen;
}

CGRect UIScreen::bounds() const {
    if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad) return CGRectMake(0, 0, 768, 1024);
    return CGRectMake(0, 0, 320, 568);
}
