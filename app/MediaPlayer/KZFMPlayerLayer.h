#pragma once

#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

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

// The GLES2 layer the FFmpeg engine shows its video on. It has its own context, one BGRA texture kept
// between pictures (filled in place while the size stays), one program and one quad covering the whole
// layer; the framebuffer is remade at the layer's bounds at every layout. YUV 4:2:0 pictures are converted
// to RGB on the CPU by the colour converters (studio-range BT.601), at the layer's size when they are
// larger, and then copied into the renderbuffer where the context can blit: on a software renderer a
// shader over every pixel costs several times the conversion. Main thread only.
class KZFMPlayerLayer : public CAEAGLLayer {
public:
    KZFMPlayerLayer();
    ~KZFMPlayerLayer() override;

    // Uploads the picture, draws it over the whole layer and presents it; the layer's context stays
    // current. Pictures of formats other than YUV 4:2:0 and BGRA draw nothing.
    void drawVideoFrame(const KZFMPlayerLayerPicture& picture);
    void layoutSublayers() override;

    // The format of the last picture drawn (-1 before the first).
    int pixelFormat() const { return pixelFormat_; }
    const EAGLContextPtr& graphicsContext() const { return graphicsContext_; }

private:
    void initShaders();
    void initVertexBufferObjects();
    void initTexture();
    void pointAttributes();
    void setFilter(GLint filter);
    // Converts the picture into converted_ and uploads it; false when the converter refuses it.
    bool uploadYUVPicture(const KZFMPlayerLayerPicture& picture);
    // The compiled shader, or all bits set when compilation failed.
    static GLuint compileShader(const char* source, GLenum type);
    static GLuint linkProgram(GLuint vertexShader, GLuint fragmentShader);
    void createFramebuffer();
    void destroyFramebuffer();

    EAGLContextPtr graphicsContext_;
    GLuint renderbuffer_ = 0;
    GLuint framebuffer_ = 0;
    int pixelFormat_ = kKZFMPixelFormatNone;
    GLuint vertexBuffer_ = 0;
    GLuint indexBuffer_ = 0;
    GLuint program_ = 0;
    GLuint texture_ = 0;
    GLTextureStorage storage_;
    GLint filter_ = 0;
    // Reads texture_ for copies into the renderbuffer; 0 without framebuffer blits.
    GLuint copyFramebuffer_ = 0;
    // Set when texture_ holds a converted picture of the layer's size stored bottom row first, for copying.
    bool textureIsBottomUp_ = false;
    // BGR pixels converted from the last YUV picture, kept so a picture of the same size allocates nothing.
    std::vector<std::uint8_t> converted_;
    // Luma of pictures whose rows the converters cannot read in place, copied at a pitch of whole words.
    std::vector<std::uint8_t> alignedLuma_;
};

using KZFMPlayerLayerPtr = std::shared_ptr<KZFMPlayerLayer>;
