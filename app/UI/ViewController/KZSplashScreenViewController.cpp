/*
 * Picks a launch image by trying bundle file names from the most specific to the plainest, and
 * shows it over a black view. Loading the view records the orientation and builds the image view;
 * a rotation swaps the image when the orientation differs from the recorded one. When a screen was
 * passed in, the image view stays out of the view tree and the first appearance queues that
 * screen's presentation on the main queue.
 */
#include "app/UI/ViewController/KZSplashScreenViewController.h"

#include <memory>

#include "platform/foundation/ns_string_compare.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_screen.h"

namespace {

bool splashIsLandscape(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
}

// A value that is missing, not a string or empty moves the search on to the next key, so the
// result is never empty.
std::string launchImageFileName(bool tablet) {
    const NSBundle& bundle = NSBundle::mainBundle();
    for (const std::string& key : {std::string("UILaunchImageFile~") + (tablet ? "ipad" : "iphone"), std::string("UILaunchImageFile")}) {
        const Value value = bundle.objectForInfoDictionaryKey(key);
        if (value.isString() && !value.asString()->empty()) return *value.asString();
    }
    return "Default.png";
}

}  // namespace

KZSplashScreenViewController::KZSplashScreenViewController(UIViewControllerPtr viewController)
    : viewController_(std::move(viewController)) {}

std::vector<std::string> KZSplashScreenViewController::launchImageCandidateNamesForOrientation(UIInterfaceOrientation orientation) {
    const bool tablet = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
    // The comparison is strict: a height of 480 is not tall, 568 is. A tablet never counts as
    // tall, whatever its height.
    const bool tall = !tablet && UIScreen::mainScreen()->bounds().size.height > 480;
    const std::string file = launchImageFileName(tablet);
    // Splits at the last dot, so "Launch-Tablet.jpg" gives "Launch-Tablet" and "jpg", while
    // "Launch" keeps its whole name and gets "png".
    const std::size_t dot = file.rfind('.');
    const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "png" : file.substr(dot + 1);
    std::vector<std::string> names;
    // On a tall phone the 568-point name goes in ahead of its plain twin, because the first file
    // found wins.
    auto add = [&](const std::string& suffix) {
        if (tall) names.push_back(base + suffix + "-568h." + extension);
        names.push_back(base + suffix + "." + extension);
    };
    // These names get no 568-point form; in landscape a tall phone meets that suffix only in the
    // final plain pair.
    if (orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight) {
        names.push_back(base + (orientation == UIInterfaceOrientationLandscapeLeft ? "-LandscapeLeft." : "-LandscapeRight.") + extension);
        names.push_back(base + "-Landscape." + extension);
    } else {
        if (orientation == UIInterfaceOrientationPortraitUpsideDown) add("-PortraitUpsideDown");
        add("-Portrait");
    }
    // For "Default.png" on a tall phone held upside down, the list is the PortraitUpsideDown pair,
    // the Portrait pair, then "Default-568h.png" and "Default.png".
    add("");
    return names;
}

UIImagePtr KZSplashScreenViewController::launchImageForOrientation(UIInterfaceOrientation orientation) {
    for (const std::string& name : launchImageCandidateNamesForOrientation(orientation)) {
        if (auto image = UIImage::imageNamed(name)) return image;
    }
    return nullptr;
}

void KZSplashScreenViewController::loadView() {
    auto view = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    view->setBackgroundColor(UIColor::blackColor());
    setView(view);
}

void KZSplashScreenViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    launchImageOrientation_ = UIApplication::sharedApplication()->statusBarOrientation();
    auto image = launchImageForOrientation(launchImageOrientation_);
    // Made even without an image, so that a later rotation has a view to put its image in.
    launchImageView_ = image ? std::make_shared<UIImageView>(image) : std::make_shared<UIImageView>();
    launchImageView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Width and height change places here: a landscape image of 1024 by 768 gives a frame of 768
    // by 1024.
    if (image && splashIsLandscape(launchImageOrientation_)) {
        const CGSize size = image->size();
        launchImageView_->setFrame(CGRectMake(0, 0, size.height, size.width));
    }
    if (!viewController_) view()->addSubview(launchImageView_);
    // The numeric comparison orders "10.0" after "6.0", which a plain text comparison would not.
    // On systems before 6.0 the screen's view is loaded ahead of its presentation.
    if (viewController_ && NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "6.0") < 0) viewController_->view();
}

void KZSplashScreenViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // The view appears again when the presented screen is dismissed; the flag keeps that from
    // presenting it a second time.
    if (!viewController_ || presented_) return;
    presented_ = true;
    // The queued block holds the splash weakly and the screen strongly, so if the splash is gone
    // by then nothing is presented.
    std::weak_ptr<UIViewController> self = std::static_pointer_cast<UIViewController>(shared_from_this());
    DispatchQueue::main()->async([self, screen = viewController_] {
        if (auto splash = self.lock()) splash->presentViewController(screen, true);
    });
}

void KZSplashScreenViewController::viewDidUnload() {
    UIViewController::viewDidUnload();
    if (launchImageView_) launchImageView_->removeFromSuperview();
    // With no image view, launchImage() gives null and rotations are ignored until viewDidLoad
    // builds a new one.
    launchImageView_ = nullptr;
}

void KZSplashScreenViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
    UIViewController::didRotateFromInterfaceOrientation(fromOrientation);
    const UIInterfaceOrientation now = interfaceOrientation();
    // The recorded orientation changes only together with the image, so the two stay in step.
    if (now == launchImageOrientation_ || !launchImageView_) return;
    launchImageOrientation_ = now;
    launchImageView_->setImage(launchImageForOrientation(now));
}
