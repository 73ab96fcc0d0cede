#pragma once

#include <optional>
#include <string>

#include "platform/graphics/ca_layer.h"

// The action a view's layer runs for a change of the key: inside an animation block, for the animatable
// keys, one that adds a basic animation from the old value with the block's duration and records it for
// the block's completion; otherwise no action at all.
std::optional<CAActionPtr> UIViewAnimationActionForLayer(CALayer& layer, const std::string& key);
