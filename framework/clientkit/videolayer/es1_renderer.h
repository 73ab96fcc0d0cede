// The OpenGL ES 1.1 renderer of the video layer, used where no ES 2.0 renderer can be made: each frame
// is converted to 5-6-5 pixels on the CPU and drawn as one texture over the whole layer, in a model view
// turned by -90 degrees as the fixed-function pipeline's layer expects. Scaling modes do not apply and
// reset keeps the frame size. Main thread only; texture preparation runs on the main queue, in order
// with the draws.
#pragma once

#include <GLES/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/clientkit/videolayer/es_renderer.h"
#include "platform/graphics/egl_context.h"

class ES1Renderer final : public ESRenderer, public std::enable_shared_from_this<ES1Renderer> {
public:
    // None when no ES 1.1 context can be made.
    static std::shared_ptr<ES1Renderer> init();
    ~ES1Renderer() override;

    void render(const NSData& frame) override;
    bool resizeFromLayer(CAEAGLLayer* layer) override;
    // Queued on the main queue.
    void prepareTexture(uint32_t textureWidth, uint32_t textureHeight, uint32_t frameWidth,
                        uint32_t frameHeight) override;
    void clearScreen() override;
    void setScalingMode(int) override {}
    void reset() override {}

    // Whether a texture of a frame size is ready.
    bool isPrepared() const { return frameTexture != 0 && mFrameW != 0 && mFrameH != 0; }

private:
    ES1Renderer() = default;
    bool makeCurrent();
    void _prepareTexture(uint32_t textureWidth, uint32_t textureHeight, uint32_t frameWidth, uint32_t frameHeight);
    void buildGeometry();

    EAGLContextPtr context;
    GLint backingWidth = 0;
    GLint backingHeight = 0;
    GLuint defaultFramebuffer = 0;
    GLuint colorRenderbuffer = 0;
    GLuint frameTexture = 0;
    std::array<GLfloat, 8> agVert{};
    std::array<GLfloat, 8> agCoord{};
    uint32_t mTexW = 0;
    uint32_t mTexH = 0;
    uint32_t mFrameW = 0;
    uint32_t mFrameH = 0;
    std::vector<uint16_t> pixels;
};
