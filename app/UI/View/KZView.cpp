/*
 * Turns an angle and an inset text into the view's transform and frame. Both setters store their
 * argument first, so the getters answer it even where nothing is applied.
 */
#include "app/UI/View/KZView.h"

#include "platform/foundation/ns_string_compare.h"
#include "platform/graphics/cg_affine_transform.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_geometry.h"

namespace {
constexpr double kRadiansPerDegree = 0.017453292519943295;
}  // namespace

void KZView::setRotationAngle(std::optional<double> degrees) {
    rotationAngle_ = degrees;
    // Replaces the whole transform, so a second angle does not add to the first.
    setTransform(CGAffineTransformMakeRotation(degrees.value_or(0) * kRadiansPerDegree));
}

void KZView::setInsetForiPad7xAndLaterString(const std::string& insets) {
    insetForiPad7xAndLaterString_ = insets;
    auto device = UIDevice::currentDevice();
    if (device->userInterfaceIdiom() != UIUserInterfaceIdiom::Pad) return;
    if (NSStringCompareNumeric(device->systemVersion(), "7.0") < 0) return;
    const UIEdgeInsets e = UIEdgeInsetsFromString(insets);
    const CGRect f = frame();
    setFrame(CGRectMake(f.origin.x + e.left, f.origin.y + e.top, f.size.width + e.right, f.size.height + e.bottom));
}
