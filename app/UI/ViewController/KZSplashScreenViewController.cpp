#include "app/UI/ViewController/KZSplashScreenViewController.h"

#include <memory>

#include "platform/dispatch/queue.h"

KZSplashScreenViewController::KZSplashScreenViewController(UIViewControllerPtr viewController)
    : viewController_(std::move(viewController)) {}

void KZSplashScreenViewController::loadView() {
    auto view = std::make_shared<UIView>();
    view->setBackgroundColor(UIColor::blackColor());
    setView(view);
    launchImage_ = UIImage::imageNamed("Default");
}

void KZSplashScreenViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (!viewController_ || presented_) return;
    presented_ = true;
    std::weak_ptr<UIViewController> self = std::static_pointer_cast<UIViewController>(shared_from_this());
    DispatchQueue::main()->async([self, screen = viewController_] {
        if (auto splash = self.lock()) splash->presentViewController(screen, true);
    });
}
