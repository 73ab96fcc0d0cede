#pragma once

#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_view_controller.h"

// The screen that shows the app's launch image, so the picture stays the same when the app takes over
// from the system's launch screen. The plain form shows only the image; the form with a screen
// presents that screen modally, with animation, once the splash has appeared.
class KZSplashScreenViewController : public UIViewController {
public:
    KZSplashScreenViewController() = default;
    explicit KZSplashScreenViewController(UIViewControllerPtr viewController);

    // The bundle's launch image "Default.png"; null when the bundle has none (the view is then black).
    const UIImagePtr& launchImage() const { return launchImage_; }
    // The screen it presents; null for the plain form.
    const UIViewControllerPtr& viewControllerToPresent() const { return viewController_; }

protected:
    void loadView() override;
    void viewDidAppear(bool animated) override;

private:
    UIImagePtr launchImage_;
    UIViewControllerPtr viewController_;
    bool presented_ = false;
};
