#pragma once

#include <memory>
#include <string>

#include "platform/graphics/ca_layer.h"

// The backing layer of the engines' video view. It manages one content layer (the engine's picture),
// keeps it filling its bounds and carries its own bounds animations over to it, so the picture follows
// the view as the screen rotates or resizes it. The container itself has no implicit animations for
// ordering, bounds, position, transform or anchor point.
class KZVideoContainerLayer : public CALayer {
public:
    KZVideoContainerLayer();

    const CALayerPtr& contentLayer() const { return contentLayer_; }
    // Nothing for the current layer; otherwise the current one leaves its superlayer and the new one,
    // if any, becomes the only managed sublayer.
    void setContentLayer(const CALayerPtr& layer);

    // The content layer's frame := the container's bounds, set without actions of its own: a bounds
    // animation reaches the content layer through addAnimation instead.
    void layoutSublayers() override;
    // A "bounds" animation also goes to the content layer twice: as a copy with key path "position"
    // from the centre of the from-rectangle (the origin without one) under "position", and unchanged
    // under "bounds". Every animation is then added to the container itself.
    void addAnimation(const CAAnimationPtr& animation, const std::string& key) override;
    // For "bounds" the content layer's "position" and "bounds" animations go first.
    void removeAnimationForKey(const std::string& key) override;

private:
    CALayerPtr contentLayer_;
};

using KZVideoContainerLayerPtr = std::shared_ptr<KZVideoContainerLayer>;
