// What the video layer asks of its renderer: draw a queued frame, follow the layer's size, make the
// textures of a frame size, clear, choose how the picture fills the layer, forget the frame size.
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/foundation/value.h"

class CAEAGLLayer;

class ESRenderer {
public:
    virtual ~ESRenderer() = default;
    // A frame in the queued layout of the frame size last prepared; a shorter one is not drawn.
    virtual void render(const NSData& frame) = 0;
    // With a layer: new renderbuffer storage of its size; then the viewport. Answers success.
    virtual bool resizeFromLayer(CAEAGLLayer* layer) = 0;
    virtual void prepareTexture(uint32_t textureWidth, uint32_t textureHeight, uint32_t frameWidth,
                                uint32_t frameHeight) = 0;
    virtual void clearScreen() = 0;
    virtual void setScalingMode(int mode) = 0;
    virtual void reset() = 0;
};
