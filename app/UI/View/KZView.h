#pragma once

#include <optional>
#include <string>

#include "platform/uikit/ui_view.h"

// A plain view with two looks that layouts set by name: a rotation in degrees and, on the tablet from
// system 7.0 on, a frame adjustment given as edge insets text.
class KZView : public UIView {
public:
    KZView() = default;
    explicit KZView(const CGRect& frame) : UIView(frame) {}
    explicit KZView(const NSCoder& coder) : UIView(coder) {}

    const std::optional<double>& rotationAngle() const { return rotationAngle_; }
    // Turns the view by the angle (degrees); none turns it back.
    void setRotationAngle(std::optional<double> degrees);
    const std::string& insetForiPad7xAndLaterString() const { return insetForiPad7xAndLaterString_; }
    // On the tablet from 7.0 on, the frame moves by left and top and grows by right and bottom (which
    // are added to the size; negative values shrink it). Elsewhere only the text is kept.
    void setInsetForiPad7xAndLaterString(const std::string& insets);

private:
    std::optional<double> rotationAngle_;
    std::string insetForiPad7xAndLaterString_;
};
