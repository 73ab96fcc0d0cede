#pragma once

#include <string>

#include "platform/graphics/cg_geometry.h"

// Margins of a rectangle, in points.
struct UIEdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const UIEdgeInsets&) const = default;
};

inline constexpr UIEdgeInsets UIEdgeInsetsZero{};

inline UIEdgeInsets UIEdgeInsetsMake(double top, double left, double bottom, double right) {
    return UIEdgeInsets{top, left, bottom, right};
}

// The rectangle moved in by the insets (negative insets grow it); sizes may come out negative.
inline CGRect UIEdgeInsetsInsetRect(const CGRect& rect, const UIEdgeInsets& insets) {
    return CGRectMake(rect.origin.x + insets.left, rect.origin.y + insets.top,
                      rect.size.width - insets.left - insets.right, rect.size.height - insets.top - insets.bottom);
}

// The text form of layouts: four numbers in braces, top, left, bottom, right ("{10, 20, 0, 0}"). A text
// that does not hold four numbers gives the zero insets.
UIEdgeInsets UIEdgeInsetsFromString(const std::string& text);
std::string NSStringFromUIEdgeInsets(const UIEdgeInsets& insets);

// Interface orientations and their masks (bit 1 << orientation).
enum UIInterfaceOrientation : int {
    UIInterfaceOrientationUnknown = 0,
    UIInterfaceOrientationPortrait = 1,
    UIInterfaceOrientationPortraitUpsideDown = 2,
    UIInterfaceOrientationLandscapeRight = 3,
    UIInterfaceOrientationLandscapeLeft = 4,
};

using UIInterfaceOrientationMask = unsigned;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortrait = 1u << 1;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortraitUpsideDown = 1u << 2;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeRight = 1u << 3;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeLeft = 1u << 4;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscape = (1u << 3) | (1u << 4);
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAll = 30;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAllButUpsideDown = 26;

inline bool UIInterfaceOrientationIsLandscape(int orientation) {
    return orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
}
inline bool UIInterfaceOrientationIsPortrait(int orientation) {
    return orientation == UIInterfaceOrientationPortrait || orientation == UIInterfaceOrientationPortraitUpsideDown;
}

// Edges of a rectangle, as the extended layout of a screen names them.
using UIRectEdge = unsigned;
inline constexpr UIRectEdge UIRectEdgeNone = 0;
inline constexpr UIRectEdge UIRectEdgeTop = 1;
inline constexpr UIRectEdge UIRectEdgeLeft = 2;
inline constexpr UIRectEdge UIRectEdgeBottom = 4;
inline constexpr UIRectEdge UIRectEdgeRight = 8;
inline constexpr UIRectEdge UIRectEdgeAll = 15;

// How the status bar draws over a screen.
enum UIStatusBarStyle : int { UIStatusBarStyleDefault = 0, UIStatusBarStyleLightContent = 1 };
