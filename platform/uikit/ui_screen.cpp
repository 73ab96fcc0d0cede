#include "platform/uikit/ui_screen.h"

#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    static auto screen = std::make_shared<UIScreen>();
    return screen;
}

CGRect UIScreen::bounds() const {
    if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad) return CGRectMake(0, 0, 768, 1024);
    return CGRectMake(0, 0, 320, 568);
}

CGRect UIScreen::applicationFrame() const {
    const CGRect screen = bounds();
    auto application = UIApplication::sharedApplication();
    const CGRect bar = application->statusBarFrame();
    if (CGRectIsEmpty(bar)) return screen;
    switch (application->statusBarOrientation()) {
        case UIInterfaceOrientationLandscapeRight:
            return CGRectMake(0, 0, screen.size.width - bar.size.width, screen.size.height);
        case UIInterfaceOrientationLandscapeLeft:
            return CGRectMake(bar.size.width, 0, screen.size.width - bar.size.width, screen.size.height);
        case UIInterfaceOrientationPortraitUpsideDown:
            return CGRectMake(0, 0, screen.size.width, screen.size.height - bar.size.height);
        default:
            return CGRectMake(0, bar.size.height, screen.size.width, screen.size.height - bar.size.height);
    }
}
