#pragma once

#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/MediaPlayer/KZFMBandConverter.h"
#include "platform/graphics/egl_context.h"
#include "platform/graphics/egl_gl_extensions.h"
#include "platform/graphics/gl_layer.h"

struct SwsContext;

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

// The GLES2 layer the FFmpeg engine shows its video on. It has its own context, one program and one quad
// covering the whole layer; the framebuffer is remade at the layer's bounds at every layout. YUV 4:2:0
// pictures are converted to RGB on the CPU by the colour converters (studio-range BT.601), at the layer's
// size when they are larger: on a software renderer a shader over every pixel costs several times the
// conversion. Where the driver lets the renderbuffer share its storage with a texture, pictures of the
// layer's size are converted into that texture a few rows at a time, each band uploaded while it is still
// in the processor's cache, and nothing is drawn; other pictures go through a BGRA texture kept between
// pictures (filled in place while the size stays) and the quad. Main thread only.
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
    // Converts a picture of the layer's size, or larger, into screenTexture_; false when the converter refuses it.
    bool convertIntoScreen(const KZFMPlayerLayerPicture& picture, const std::uint8_t* luma, int lumaPitch);
    // Scales a picture larger than the layer down into screenTexture_ as it converts it; false when the scaler
    // refuses it.
    bool shrinkIntoScreen(const KZFMPlayerLayerPicture& picture, const std::uint8_t* luma, int lumaPitch);
    // Converts the picture into converted_ and uploads it into texture_; false when the converter refuses it.
    bool uploadYUVPicture(const KZFMPlayerLayerPicture& picture, const std::uint8_t* luma, int lumaPitch);
    void drawQuad();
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
    // The texture whose storage the renderbuffer shares (its first row at the bottom); 0 where the driver
    // offers no such sharing and every picture is drawn.
    GLuint screenTexture_ = 0;
    // RGB pixels converted from the last YUV picture, or from its last band, kept so a picture of the same
    // size allocates nothing.
    std::vector<std::uint8_t> converted_;
    // Converts unscaled pictures band by band; made with the first.
    std::unique_ptr<KZFMBandConverter> bandConverter_;
    // Scales and converts pictures larger than the layer; made with the first.
    SwsContext* scaler_ = nullptr;
    // Luma of pictures whose rows the converters cannot read in place, copied at a pitch of whole words.
    std::vector<std::uint8_t> alignedLuma_;
};

using KZFMPlayerLayerPtr = std::shared_ptr<KZFMPlayerLayer>;
