#include "app/Categories/UIApplication+KZ.h"

#include <algorithm>

double statusBarHeight(const std::shared_ptr<UIApplication>& application) {
    if (!application) return 0;
    const CGRect frame = application->statusBarFrame();
    return std::min(frame.size.width, frame.size.height);
}

double shownStatusBarHeight(const std::shared_ptr<UIApplication>& application) {
    if (!application || !application->isStatusBarHidden()) return statusBarHeight(application);
    application->setStatusBarHidden(false);
    const double height = statusBarHeight(application);
    application->setStatusBarHidden(true);
    return height;
}
