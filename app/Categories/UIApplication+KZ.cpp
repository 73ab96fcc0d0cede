#include "app/Categories/UIApplication+KZ.h"

#include <algorithm>

namespace {

// The status bar lies along one edge of the screen: its height is its frame's shorter side.
double thickness(const CGRect& frame) { return std::min(frame.size.width, frame.size.height); }

}  // namespace

double statusBarHeight(const std::shared_ptr<UIApplication>& application) {
    return application ? thickness(application->statusBarFrame()) : 0;
}

double shownStatusBarHeight(const std::shared_ptr<UIApplication>& application) {
    return application ? thickness(application->shownStatusBarFrame()) : 0;
}
