/*
 * Supplies the animation clock and lets each animation class copy itself at its full type, so a
 * layer holding only a base pointer can store a complete copy.
 */
#include "platform/graphics/ca_animation.h"

#include <chrono>

#include "platform/graphics/ca_layer.h"

double CACurrentMediaTime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<CAAnimation> CAAnimation::copy() const { return std::make_shared<CAAnimation>(*this); }

void CAAnimation::runActionForKey(const std::string& key, CALayer& layer) {
    // The animation must already be owned by a shared_ptr; the layer stores a copy, not this
    // object.
    layer.addAnimation(std::static_pointer_cast<CAAnimation>(shared_from_this()), key);
}

std::shared_ptr<CABasicAnimation> CABasicAnimation::animationWithKeyPath(const std::string& keyPath) {
    auto animation = std::make_shared<CABasicAnimation>();
    animation->keyPath_ = keyPath;
    return animation;
}

std::shared_ptr<CAAnimation> CABasicAnimation::copy() const { return std::make_shared<CABasicAnimation>(*this); }

std::shared_ptr<CAAnimation> CATransition::copy() const { return std::make_shared<CATransition>(*this); }
