/*
 * Keeps one content layer in step with its container: layout gives it the container's bounds at
 * once, and a bounds animation added to the container is copied to it, so that it moves along
 * instead of jumping to the new frame.
 */
#include "app/MediaPlayer/KZVideoContainerLayer.h"

namespace {

// Halves the size and leaves the rectangle's origin out: 320 by 480 gives 160, 240, wherever the
// rectangle starts.
CGPoint centreOfFromRectangle(const CAAnimationValue& fromValue) {
    if (const auto* rect = std::get_if<CGRect>(&fromValue)) return CGPoint{rect->size.width / 2, rect->size.height / 2};
    return CGPoint{};
}

}  // namespace

KZVideoContainerLayer::KZVideoContainerLayer() {
    setActions({{kCAOnOrderIn, nullptr},
                {kCAOnOrderOut, nullptr},
                {"bounds", nullptr},
                {"position", nullptr},
                {"transform", nullptr},
                {"anchorPoint", nullptr}});
}

void KZVideoContainerLayer::setContentLayer(const CALayerPtr& layer) {
    if (layer == contentLayer_) return;
    if (contentLayer_) contentLayer_->removeFromSuperlayer();
    contentLayer_ = layer;
    if (contentLayer_) addSublayer(contentLayer_);
}

void KZVideoContainerLayer::layoutSublayers() {
    if (!contentLayer_) return;
    CAActionsDisabledScope quiet;
    contentLayer_->setFrame(bounds());
}

void KZVideoContainerLayer::addAnimation(const CAAnimationPtr& animation, const std::string& key) {
    if (animation && contentLayer_ && key == "bounds") {
        // Works on a copy because the key path and from-value are rewritten. An animation that is
        // not a CABasicAnimation fails the cast and is passed on under "bounds" only.
        if (auto position = std::dynamic_pointer_cast<CABasicAnimation>(animation->copy())) {
            position->setKeyPath("position");
            position->setFromValue(centreOfFromRectangle(position->fromValue()));
            contentLayer_->addAnimation(position, position->keyPath());
        }
        contentLayer_->addAnimation(animation->copy(), "bounds");
    }
    CALayer::addAnimation(animation, key);
}

void KZVideoContainerLayer::removeAnimationForKey(const std::string& key) {
    if (contentLayer_ && key == "bounds") {
        contentLayer_->removeAnimationForKey("position");
        contentLayer_->removeAnimationForKey("bounds");
    }
    CALayer::removeAnimationForKey(key);
}
