#pragma once

#include <string>
#include <vector>

#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_view_controller.h"

// The screen that shows the app's launch image, the one the system would have shown for the
// orientation and device, so the picture stays the same when the app takes over from the system's
// launch screen. The plain form shows the image and follows rotations; the form with a screen shows no
// image of its own and presents that screen modally, with animation, once the splash has appeared.
class KZSplashScreenViewController : public UIViewController {
public:
    KZSplashScreenViewController() = default;
    explicit KZSplashScreenViewController(UIViewControllerPtr viewController);

    // The launch image shown (null when the bundle has none of the candidates).
    UIImagePtr launchImage() const { return launchImageView_ ? launchImageView_->image() : nullptr; }
    const UIImageViewPtr& launchImageView() const { return launchImageView_; }
    UIInterfaceOrientation launchImageOrientation() const { return launchImageOrientation_; }
    // The screen it presents; null for the plain form.
    const UIViewControllerPtr& viewControllerToPresent() const { return viewController_; }

    // The bundle file names tried for the orientation's launch image, in order: the file of
    // "UILaunchImageFile~ipad" or "~iphone" (else "UILaunchImageFile", else "Default.png") with the
    // orientation's and the 4-inch phone's suffixes, ending with the plain name.
    static std::vector<std::string> launchImageCandidateNamesForOrientation(UIInterfaceOrientation orientation);
    // The first candidate the bundle has; null when it has none.
    static UIImagePtr launchImageForOrientation(UIInterfaceOrientation orientation);

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;

private:
    UIInterfaceOrientation launchImageOrientation_ = UIInterfaceOrientationPortrait;
    UIImageViewPtr launchImageView_;
    UIViewControllerPtr viewController_;
    bool presented_ = false;
};
