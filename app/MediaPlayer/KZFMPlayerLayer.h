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

// The GLES2 layer the FFmpeg engine shows its video on. It has its own context, a BGRA and a YUV 4:2:0
// shader program and one quad covering the whole layer; the renderer follows the pixel format of the
// pictures drawn, and the framebuffer is remade at the layer's bounds at every layout. Main thread only.
class KZFMPlayerLayer : public CAEAGLLayer {
public:
    KZFMPlayerLayer();
    ~KZFMPlayerLayer() override;

    // Uploads the picture, draws it over the whole layer and presents it; the layer's context stays
    // current. Pictures of formats other than YUV 4:2:0 and BGRA draw nothing.
    void drawVideoFrame(const KZFMPlayerLayerPicture& picture);
    void layoutSublayers() override;

    // The format of the renderer set up now (-1 before the first picture).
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
    void pointAttributes(GLint positionSlot, GLint texCoordSlot);

    EAGLContextPtr graphicsContext_;
    GLuint renderbuffer_ = 0;
    GLuint framebuffer_ = 0;
    int pixelFormat_ = kKZFMPixelFormatNone;
    GLuint vertexBuffer_ = 0;
    GLuint indexBuffer_ = 0;

    GLuint program_rgba_ = 0;
    GLuint texture_rgba_ = 0;
    GLTextureStorage storage_rgba_;
    GLint positionSlot_rgba_ = -1;
    GLint texCoordSlot_rgba_ = -1;
    GLint textureSlot_rgba_ = -1;

    GLuint program_yuv_ = 0;
    std::array<GLuint, 3> texture_yuv_{};
    std::array<GLTextureStorage, 3> storage_yuv_{};
    GLint positionSlot_yuv_ = -1;
    GLint texCoordSlot_yuv_ = -1;
    GLint textureYSlot_yuv_ = -1;
    GLint textureUSlot_yuv_ = -1;
    GLint textureVSlot_yuv_ = -1;
};

using KZFMPlayerLayerPtr = std::shared_ptr<KZFMPlayerLayer>;
