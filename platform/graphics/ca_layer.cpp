/*
 * Keeps a layer's model values, its place in the tree and its animations in step. Property setters
 * go through changeProperty(), which finds an action, stores the value, marks the layer and then
 * runs the action; an animation run this way lands in animations_ through addAnimation().
 * presentationValueForKey() blends those animations with the model value for a given time and
 * changes neither. markChanged() carries a change up to the root, where one observer is told.
 * Parents own their sublayers, while the link back to the parent is weak.
 */
#include "platform/graphics/ca_layer.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/graphics/ca_layer_observer.h"

namespace {

// A plain flag for each thread, not a nesting count: code that sets it for a while has to put the
// former value back itself.
thread_local bool actionsDisabled = false;

// Created on first use, so it can be set even during static initialisation. There is one for the
// whole process, and an empty function means nobody is told.
std::function<void(CALayer&)>& layerTreeChangeObserver() {
    static std::function<void(CALayer&)> observer;
    return observer;
}

// The animation's progress at the time, 0 to 1, paced by its timing function; none once it has run
// its course (or before it starts).
std::optional<double> layerAnimationProgress(const CAAnimation& animation, double time) {
    const double elapsed = time - animation.beginTime();
    if (elapsed < 0 || animation.duration() <= 0) return std::nullopt;
    // With a start of 10, a duration of 2 and 3 repeats, time 15 gives 2.5 cycles and so t = 0.5,
    // while time 16 gives 3 cycles and none.
    double cycles = elapsed / animation.duration();
    // A repeat count of 0, the default, still means one run.
    const double repeats = std::max(1.0, animation.repeatCount());
    if (cycles >= repeats) return std::nullopt;
    double t = cycles - std::floor(cycles);
    const std::string& curve = animation.timingFunction();
    if (curve == kCAMediaTimingFunctionEaseIn) t = t * t;
    else if (curve == kCAMediaTimingFunctionEaseOut) t = 1 - (1 - t) * (1 - t);
    else if (curve == kCAMediaTimingFunctionEaseInEaseOut) t = t * t * (3 - 2 * t);
    return t;
}

double layerMix(double from, double to, double t) { return from + (to - from) * t; }

// The value between two values of one kind; the end value when the kinds differ.
CAAnimationValue layerInterpolate(const CAAnimationValue& from, const CAAnimationValue& to, double t) {
    // Past this check both sides hold the same kind, so the std::get calls below cannot throw.
    if (from.index() != to.index()) return to;
    if (auto* a = std::get_if<double>(&from)) return layerMix(*a, std::get<double>(to), t);
    if (auto* a = std::get_if<CGPoint>(&from)) {
        const auto& b = std::get<CGPoint>(to);
        return CGPoint{layerMix(a->x, b.x, t), layerMix(a->y, b.y, t)};
    }
    if (auto* a = std::get_if<CGSize>(&from)) {
        const auto& b = std::get<CGSize>(to);
        return CGSize{layerMix(a->width, b.width, t), layerMix(a->height, b.height, t)};
    }
    if (auto* a = std::get_if<CGRect>(&from)) {
        const auto& b = std::get<CGRect>(to);
        return CGRect{{layerMix(a->origin.x, b.origin.x, t), layerMix(a->origin.y, b.origin.y, t)},
                      {layerMix(a->size.width, b.size.width, t), layerMix(a->size.height, b.size.height, t)}};
    }
    if (auto* a = std::get_if<CGAffineTransform>(&from)) {
        const auto& b = std::get<CGAffineTransform>(to);
        return CGAffineTransform{layerMix(a->a, b.a, t), layerMix(a->b, b.b, t),   layerMix(a->c, b.c, t),
                                 layerMix(a->d, b.d, t), layerMix(a->tx, b.tx, t), layerMix(a->ty, b.ty, t)};
    }
    return to;
}

// The union of where the layer and its sublayers were drawn last.
CGRect layerDrawnSubtreeRect(CALayer& layer) {
    CGRect rect = layer.renderState().drawnRect;
    for (const auto& sublayer : layer.sublayers()) rect = CGRectUnion(rect, layerDrawnSubtreeRect(*sublayer));
    return rect;
}

}  // namespace

bool CATransaction::disableActions() { return actionsDisabled; }

void CATransaction::setDisableActions(bool disable) { actionsDisabled = disable; }

template <class T>
void CALayer::changeProperty(T& field, const T& value, const char* key) {
    if (field == value) return;
    // The action is fetched before the field changes, because an implicit animation takes its
    // start value from valueForKey(). It runs only after the change, so it sees the layer with its
    // new value.
    CAActionPtr action = CATransaction::disableActions() ? nullptr : actionForKey(key);
    field = value;
    markChanged();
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

void CALayerSetTreeChangeObserver(std::function<void(CALayer& root)> observer) {
    layerTreeChangeObserver() = std::move(observer);
}

void CALayer::markChanged() {
    bool newlyMarked = !changed_ && !subtreeChanged_;
    changed_ = true;
    CALayer* root = this;
    std::shared_ptr<CALayer> parent = superlayer_.lock();
    // The climb stops at the first marked ancestor, since the ones above it were marked along with
    // it. It is made even if this layer was marked before, as the layer may since have moved under
    // an unmarked parent.
    for (; parent && !parent->subtreeChanged_; parent = parent->superlayer_.lock()) {
        parent->subtreeChanged_ = true;
        newlyMarked = true;
        root = parent.get();
    }
    // A walk that stopped at a marked layer found a tree that already holds a change.
    if (!parent && newlyMarked && layerTreeChangeObserver()) layerTreeChangeObserver()(*root);
}

CAAnimationValue CALayer::presentationValueForKey(const std::string& key, double time) const {
    CAAnimationValue model = valueForKey(key);
    // Goes from the newest entry to the oldest, so the latest running animation of the property
    // wins; those that are over or not yet started are passed over.
    for (auto it = animations_.rbegin(); it != animations_.rend(); ++it) {
        auto basic = std::dynamic_pointer_cast<CABasicAnimation>(it->second);
        if (!basic || basic->keyPath() != key) continue;
        auto progress = layerAnimationProgress(*basic, time);
        if (!progress) continue;
        // An end left unset means the model value. An animation with only a start value of 0 and a
        // model value of 1 is at 0.5 halfway through.
        const CAAnimationValue& from = std::holds_alternative<std::monostate>(basic->fromValue()) ? model : basic->fromValue();
        const CAAnimationValue& to = std::holds_alternative<std::monostate>(basic->toValue()) ? model : basic->toValue();
        return layerInterpolate(from, to, *progress);
    }
    return model;
}

bool CALayer::hasRunningAnimations(double time) const {
    return std::any_of(animations_.begin(), animations_.end(), [&](const auto& entry) {
        return layerAnimationProgress(*entry.second, time).has_value();
    });
}

CGRect CALayer::frame() const {
    const CGSize& size = bounds_.size;
    return CGRect{{position_.x - anchorPoint_.x * size.width, position_.y - anchorPoint_.y * size.height}, size};
}

void CALayer::setFrame(const CGRect& frame) {
    // The inverse of frame(): with an anchor of (0.5, 0.5), the frame (10, 20, 100, 50) gives
    // position (60, 45). The new size is used here, before setBounds() stores it.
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
    // Clamped only after the removal, which may have shortened this same list: moving the first of
    // three sublayers to index 3 puts it at 2, the new end.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), layer);
    // The link must be in place before markChanged(), which climbs through it to the root of the
    // new tree.
    layer->superlayer_ = std::static_pointer_cast<CALayer>(shared_from_this());
    setNeedsLayout();
    layer->markChanged();
    layer->runEvent(kCAOnOrderIn);
}

void CALayer::removeFromSuperlayer() {
    auto parent = superlayer_.lock();
    if (!parent) return;
    // The parent's list may hold the last reference, and the erase would then destroy this layer
    // in mid-call.
    auto keepAlive = std::static_pointer_cast<CALayer>(shared_from_this());
    auto& siblings = parent->sublayers_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keepAlive), siblings.end());
    superlayer_.reset();
    // The parent can no longer reach this subtree, so the area it was drawn in is handed over now,
    // added to that of earlier removals.
    parent->renderState_.removedDamage = CGRectUnion(parent->renderState_.removedDamage, layerDrawnSubtreeRect(*this));
    parent->markChanged();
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
    // Only the properties valueForKey() knows get an implicit animation; for other keys there is
    // no action.
    if (std::holds_alternative<std::monostate>(old)) return nullptr;
    auto implicit = CABasicAnimation::animationWithKeyPath(key);
    implicit->setFromValue(old);
    return implicit;
}

void CALayer::addAnimation(const CAAnimationPtr& animation, const std::string& givenKey) {
    if (!animation) return;
    // Later changes to the caller's animation do not reach the stored copy, and one animation can
    // be added to several layers, each with its own start time.
    CAAnimationPtr stored = animation->copy();
    if (stored->beginTime() == 0) stored->setBeginTime(CACurrentMediaTime());
    markChanged();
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
    markChanged();
}

void CALayer::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before the layout runs, so a flag set again during it stays for the next call.
        needsLayout_ = false;
        layoutSublayers();
    }
    // Iterates over a copy, because laying out a sublayer may add or remove siblings; the copy
    // also keeps removed ones alive until the loop ends.
    const auto sublayers = sublayers_;
    for (const auto& sublayer : sublayers) sublayer->layoutIfNeeded();
}

void CALayer::layoutSublayers() {
    if (auto delegate = delegate_.lock()) delegate->layoutSublayersOfLayer(*this);
}
