#pragma once

#include "platform/uikit/ui_color.h"
#include "platform/uikit/ui_view.h"

// The layer looks that layouts set by name on the app's labels, image views and buttons: the border
// colour, the border width and the corner radius of the view's layer.
template <class Base>
class KZLayerProperties : public Base {
public:
    using Base::Base;

    UIColorPtr borderColor() const { return UIColor::colorWithCGColor(this->layer()->borderColor()); }
    void setBorderColor(const UIColorPtr& color) { this->layer()->setBorderColor(color ? color->CGColor() : nullptr); }
    double borderWidth() const { return this->layer()->borderWidth(); }
    void setBorderWidth(double width) { this->layer()->setBorderWidth(width); }
    double cornerRadius() const { return this->layer()->cornerRadius(); }
    void setCornerRadius(double radius) { this->layer()->setCornerRadius(radius); }
};
