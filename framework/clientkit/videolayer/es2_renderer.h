// The OpenGL ES 2.0 renderer of the video layer: three luminance textures (Y, U, V) drawn as one
// triangle strip through a fragment shader that converts YUV to RGB, into a renderbuffer whose
// storage comes from the layer (that of a BGRA texture of the layer's size where the driver allows
// it). Scaling modes: 0 native size (centred when smaller than the layer, else the whole layer), 1 fit,
// 2 fill (anchored at the lower left), 3 stretch; any other mode stretches. Main thread only; texture
// preparation runs on the main queue, in order with the draws.
#pragma once

#include <GLES2/gl2.h>

#include <array>
#include <memory>

#include "framework/clientkit/videolayer/es_renderer.h"
#include "framework/clientkit/videolayer/gl_shader.h"
#include "platform/graphics/egl_context.h"

class ES2Renderer final : public ESRenderer, public std::enable_shared_from_this<ES2Renderer> {
public:
    // None when no ES 2.0 context or program can be made.
    static std::shared_ptr<ES2Renderer> init();
    ~ES2Renderer() override;

    void render(const NSData& frame) override;
    bool resizeFromLayer(CAEAGLLayer* layer) override;
    // Queued on the main queue.
    void prepareTexture(uint32_t textureWidth, uint32_t textureHeight, uint32_t frameWidth,
                        uint32_t frameHeight) override;
    void clearScreen() override;
    void setScalingMode(int mode) override;
    void reset() override;

    // Makes the context current; logs "Could not set EAGLContext" when it cannot.
    bool setContext(const EAGLContextPtr& context);
    bool shareContext() { return setContext(mainContext); }
    bool glCheck() const;
    bool isInitialized() const { return initialized; }
    // The viewport last set (x, y, width, height).
    std::array<GLint, 4> viewport() const { return lastViewport; }

private:
    ES2Renderer() = default;
    void setupVertexPositionAndTexCord();
    void setupShader();
    void _prepareTexture(uint32_t frameWidth, uint32_t frameHeight);
    void shareStorageWithTexture();

    EAGLContextPtr mainContext;
    GLint backingWidth = 0;
    GLint backingHeight = 0;
    GLuint defaultFramebuffer = 0;
    GLuint colorRenderbuffer = 0;
    // The BGRA texture whose storage the renderbuffer shares, or 0.
    GLuint storageTexture = 0;
    std::array<GLuint, 3> frameTexture{};
    std::array<GLuint, 2> g_vboIds{};
    uint32_t mFrameW = 0;
    uint32_t mFrameH = 0;
    std::unique_ptr<GLShader> shader;
    int scaleMode = 0;
    bool initialized = false;
    std::array<GLint, 4> lastViewport{-1, -1, -1, -1};
};
