#pragma once

#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <memory>

#include "platform/graphics/egl_context.h"
#include "platform/graphics/egl_gl_extensions.h"
#include "platform/graphics/gl_layer.h"

// Library pixel formats the layer draws.
inline constexpr int kKZFMPixelFormatNone = -1;
inline constexpr int kKZFMPixelFormatYUV420P = 0;
inline constexpr int kKZFMPixelFormatBGRA = 30;

// What the layer reads of a decoded picture: its format, size and plane pointers. The planes are packed:
// a BGRA plane of width × height pixels, or planar YUV 4:2:0 with a width × height luma plane and chroma
// planes of (width + 1) / 2 × (height + 1) / 2 bytes.
struct KZFMPlayerLayerPicture {
    int pixelFormat = kKZFMPixelFormatNone;
    int pixelsWide = 0;
    int pixelsHigh = 0;
    std::array<const std::uint8_t*, 8> planes{};
};

// The GLES2 layer the FFmpeg engine shows its video on. It has its own context, a BGRA program and a
// planar YUV 4:2:0 program (studio-range BT.601 converted to RGB in the fragment shader), and one quad
// covering the whole layer; the framebuffer is remade at the layer's bounds at every layout. The renderer
// follows the pictures: the first picture begins the one of its format, and a change of format or size
// ends it and begins it again, so its textures are made anew for the new pictures. Main thread only.
class KZFMPlayerLayer : public CAEAGLLayer {
public:
    KZFMPlayerLayer();
    ~KZFMPlayerLayer() override;

    // Uploads the picture, draws it over the whole layer and presents it; the layer's context stays
    // current. Pictures of formats other than YUV 4:2:0 and BGRA end the renderer and draw nothing.
    void drawVideoFrame(const KZFMPlayerLayerPicture& picture);
    void layoutSublayers() override;

    // The format of the last picture drawn (-1 before the first).
    int pixelFormat() const { return pixelFormat_; }
    const EAGLContextPtr& graphicsContext() const { return graphicsContext_; }

private:
    void initShaders();
    void initVertexBufferObjects();
    // The compiled shader, or all bits set when compilation failed.
    static GLuint compileShader(const char* source, GLenum type);
    static GLuint linkProgram(GLuint vertexShader, GLuint fragmentShader);
    void createFramebuffer();
    void destroyFramebuffer();
    void beginRGBARenderer();
    void endRGBARenderer();
    void beginYUVRenderer();
    void endYUVRenderer();
    // Ends the renderer of the current format, if it has one.
    void endRenderer();
    // Begins the renderer of the current format, if it has one.
    void beginRenderer();

    EAGLContextPtr graphicsContext_;
    GLuint renderbuffer_ = 0;
    GLuint framebuffer_ = 0;
    // The BGRA texture whose storage the renderbuffer shares, the window's byte order; 0 where the driver
    // offers no such sharing.
    GLuint screenTexture_ = 0;
    // The viewport the quad fills, set with the framebuffer.
    GLsizei viewportWidth_ = 0;
    GLsizei viewportHeight_ = 0;
    int pixelFormat_ = kKZFMPixelFormatNone;
    // The size of the pictures the current renderer's textures were made for.
    int pixelsWide_ = 0;
    int pixelsHigh_ = 0;
    GLuint vertexBuffer_ = 0;
    GLuint indexBuffer_ = 0;

    GLuint program_rgba_ = 0;
    GLuint texture_rgba_ = 0;
    GLTextureStorage storage_rgba_;
    GLint positionSlot_rgba_ = -1;
    GLint texCoordSlot_rgba_ = -1;
    GLint textureSlot_rgba_ = -1;

    GLuint program_yuv_ = 0;
    // The Y, U and V textures.
    std::array<GLuint, 3> texture_yuv_{};
    std::array<GLTextureStorage, 3> storage_yuv_{};
    GLint positionSlot_yuv_ = -1;
    GLint texCoordSlot_yuv_ = -1;
    GLint textureYSlot_yuv_ = -1;
    GLint textureUSlot_yuv_ = -1;
    GLint textureVSlot_yuv_ = -1;
};

using KZFMPlayerLayerPtr = std::shared_ptr<KZFMPlayerLayer>;
