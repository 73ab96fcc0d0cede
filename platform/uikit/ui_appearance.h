#pragma once

#include <memory>

#include "platform/foundation/ns_object.h"
#include "platform/uikit/ui_color.h"

// The looks a class's views take when they are made: what is set on a class's proxy applies to every
// view of that class made afterwards (views made before keep theirs).
class UIAppearanceProxy : public NSObject {
public:
    const UIColorPtr& tintColor() const { return tintColor_; }
    void setTintColor(UIColorPtr color) { tintColor_ = std::move(color); }
    // Forgets what was set (tests).
    void reset() { tintColor_.reset(); }

private:
    UIColorPtr tintColor_;
};

using UIAppearanceProxyPtr = std::shared_ptr<UIAppearanceProxy>;
