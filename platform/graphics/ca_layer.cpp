#include "platform/graphics/ca_layer.h"

#include <algorithm>

namespace {

thread_local bool actionsDisabled = false;

}  // namespace

bool CATransaction::disableActions() { return actionsDisabled; }

void CATransaction::setDisableActions(bool disable) { actionsDisabled = disable; }

template <class T>
void CALayer::changeProperty(T& field, const T& value, const char* key) {
    if (field == value) return;
    CAActionPtr action = CATransaction::disableActions() ? nullptr : actionForKey(key);
    field = value;
    if (action) action->runActionForKey(key, *this);
}

void CALayer::setBounds(const CGRect& bounds) {
    if (bounds_ == bounds) return;
    changeProperty(bounds_, bounds, "bounds");
    setNeedsLayout();
}

void CALayer::setPosition(const CGPoint& position) { changeProperty(position_, position, "position"); }

void CALayer::setAnchorPoint(const CGPoint& anchorPoint) { changeProperty(anchorPoint_, anchorPoint, "anchorPoint"); }

void CALayer::setTransform(const CGAffineTransform& transform) { changeProperty(transform_, transform, "transform"); }

void CALayer::setOpacity(double opacity) { changeProperty(opacity_, opacity, "opacity"); }

CGRect CALayer::frame() const {
    const CGSize& size = bounds_.size;
    return CGRect{{position_.x - anchorPoint_.x * size.width, position_.y - anchorPoint_.y * size.height}, size};
}

void CALayer::setFrame(const CGRect& frame) {
    setPosition(CGPoint{frame.origin.x + anchorPoint_.x * frame.size.width,
                        frame.origin.y + anchorPoint_.y * frame.size.height});
    setBounds(CGRect{bounds_.origin, frame.size});
}

CAAnimationValue CALayer::valueForKey(const std::string& key) const {
    if (key == "bounds") return bounds_;
    if (key == "position") return position_;
    if (key == "anchorPoint") return anchorPoint_;
    if (key == "transform") return transform_;
    if (key == "opacity") return opacity_;
    return {};
}

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) {
    insertSublayer(layer, sublayers_.size());
}

void CALayer::insertSublayer(const std::shared_ptr<CALayer>& layer, std::size_t index) {
    if (!layer || layer.get() == this) return;
    auto keep = layer;
    layer->removeFromSuperlayer();
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), layer);
    layer->superlayer_ = std::static_pointer_cast<CALayer>(shared_from_this());
    setNeedsLayout();
    layer->runEvent(kCAOnOrderIn);
}

void CALayer::removeFromSuperlayer() {
    auto parent = superlayer_.lock();
    if (!parent) return;
    auto keepAlive = std::static_pointer_cast<CALayer>(shared_from_this());
    auto& siblings = parent->sublayers_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keepAlive), siblings.end());
    superlayer_.reset();
    parent->setNeedsLayout();
    runEvent(kCAOnOrderOut);
}

void CALayer::runEvent(const char* key) {
    if (CATransaction::disableActions()) return;
    if (CAActionPtr action = actionForKey(key)) action->runActionForKey(key, *this);
}

CAActionPtr CALayer::actionForKey(const std::string& key) {
    if (auto delegate = delegate_.lock())
        if (auto chosen = delegate->actionForLayer(*this, key)) return *chosen;
    if (auto found = actions_.find(key); found != actions_.end()) return found->second;
    CAAnimationValue old = valueForKey(key);
    if (std::holds_alternative<std::monostate>(old)) return nullptr;
    auto implicit = CABasicAnimation::animationWithKeyPath(key);
    implicit->setFromValue(old);
    return implicit;
}

void CALayer::addAnimation(const CAAnimationPtr& animation, const std::string& givenKey) {
    if (!animation) return;
    CAAnimationPtr stored = animation->copy();
    const std::string key = givenKey.empty() && std::dynamic_pointer_cast<CATransition>(animation) ? kCATransition : givenKey;
    if (!key.empty())
        for (auto& [existingKey, existing] : animations_)
            if (existingKey == key) {
                existing = std::move(stored);
                return;
            }
    animations_.emplace_back(key, std::move(stored));
}

CAAnimationPtr CALayer::animationForKey(const std::string& key) const {
    if (key.empty()) return nullptr;
    for (const auto& [existingKey, animation] : animations_)
        if (existingKey == key) return animation;
    return nullptr;
}

std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& [key, animation] : animations_)
        if (!key.empty()) keys.push_back(key);
    return keys;
}

void CALayer::removeAnimationForKey(const std::string& key) {
    if (key.empty()) return;
    animations_.erase(std::remove_if(animations_.begin(), animations_.end(),
                                     [&](const auto& entry) { return entry.first == key; }),
                      animations_.end());
}

void CALayer::layoutIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSublayers();
    }
    const auto sublayers = sublayers_;
    for (const auto& sublayer : sublayers) sublayer->layoutIfNeeded();
}

void CALayer::layoutSublayers() {
    if (auto delegate = delegate_.lock()) delegate->layoutSublayersOfLayer(*this);
}
