#include "platform/uikit/ui_view.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Durations of the calling thread's open animation blocks, innermost last.
thread_local std::vector<double> animationBlocks;

bool isAnimatableKey(const std::string& key) {
    return key == "bounds" || key == "position" || key == "anchorPoint" || key == "transform" || key == "opacity";
}

}  // namespace

// Chooses the actions of the view's layer and forwards its layout to the view; it lives as long as the
// view, and the layer holds it weakly.
class UIView::LayerDelegate : public CALayerDelegate {
public:
    explicit LayerDelegate(UIView& view) : view_(view) {}

    std::optional<CAActionPtr> actionForLayer(CALayer& layer, const std::string& key) override {
        if (animationBlocks.empty() || !isAnimatableKey(key)) return CAActionPtr();
        auto animation = CABasicAnimation::animationWithKeyPath(key);
        animation->setFromValue(layer.valueForKey(key));
        animation->setDuration(animationBlocks.back());
        return animation;
    }

    void layoutSublayersOfLayer(CALayer&) override { view_.layoutSubviews(); }

private:
    UIView& view_;
};

UIView::UIView() : layerDelegate_(std::make_shared<LayerDelegate>(*this)) {}

UIView::UIView(const CGRect& frame) : initialFrame_(frame), layerDelegate_(std::make_shared<LayerDelegate>(*this)) {}

UIView::~UIView() = default;

const CALayerPtr& UIView::layer() const {
    if (!layer_) {
        layer_ = layerClass()();
        CAActionsDisabledScope quiet;
        layer_->setFrame(initialFrame_);
        layer_->setDelegate(layerDelegate_);
    }
    return layer_;
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
    if (!view || view.get() == this) return;
    view->removeFromSuperview();
    subviews_.push_back(view);
    view->superview_ = std::static_pointer_cast<UIView>(shared_from_this());
    layer()->addSublayer(view->layer());
}

void UIView::removeFromSuperview() {
    auto parent = superview_.lock();
    if (!parent) return;
    auto keepAlive = shared_from_this();
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const auto& v) { return v.get() == this; }),
                   siblings.end());
    superview_.reset();
    layer()->removeFromSuperlayer();
}

void UIView::animateWithDuration(double duration, const std::function<void()>& animations) {
    animationBlocks.push_back(duration);
    struct Close {
        ~Close() { animationBlocks.pop_back(); }
    } close;
    if (animations) animations();
}
