#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_color.h"
#include "platform/uikit/ui_responder.h"

// A rectangle of the screen with a background and subviews.
class UIView : public UIResponder {
public:
    UIView() = default;
    explicit UIView(const CGRect& frame) : frame_(frame) {}

    const CGRect& frame() const { return frame_; }
    void setFrame(const CGRect& frame) { frame_ = frame; }
    CGRect bounds() const { return CGRect{{0, 0}, frame_.size}; }
    const UIColorPtr& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(UIColorPtr color) { backgroundColor_ = std::move(color); }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }

    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    std::shared_ptr<UIView> superview() const { return superview_.lock(); }
    void addSubview(const std::shared_ptr<UIView>& view);
    void removeFromSuperview();

private:
    CGRect frame_;
    UIColorPtr backgroundColor_;
    bool hidden_ = false;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::weak_ptr<UIView> superview_;
};

using UIViewPtr = std::shared_ptr<UIView>;
