/*
 * Sets a plain black view as the screen's own and loads the launch image.
 */
#include "app/UI/Application/KZSplashScreenViewController.h"

#include <memory>

void KZSplashScreenViewController::loadView() {
    auto view = std::make_shared<UIView>();
    view->setBackgroundColor(UIColor::blackColor());
    setView(view);
    launchImage_ = UIImage::imageNamed("Default");
}
