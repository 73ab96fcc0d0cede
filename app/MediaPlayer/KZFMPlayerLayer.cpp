#include "app/MediaPlayer/KZFMPlayerLayer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "framework/colorconvert/colorcvt.h"
#include "platform/foundation/ns_log.h"
#include "platform/graphics/egl_gl_extensions.h"

namespace {

const char* const kVertexShader =
    "attribute vec4 v_pos; attribute vec2 v_texCoord; varying   vec2 f_texCoord; void main(void) {     f_texCoord = "
    "v_texCoord;     gl_Position = v_pos; } ";

// The layer is opaque: the fourth byte of the texels (unset in converted pictures) is not shown.
const char* const kFragmentShaderBGRA =
    "varying mediump vec2 f_texCoord; uniform sampler2D texture; void main(void) {    gl_FragColor = "
    "vec4(texture2D(texture, f_texCoord).rgb, 1.0); } ";

constexpr GLuint kFailedShader = ~0u;

// Unscaled pictures are converted into the screen in bands of about this many bytes, each uploaded while it
// is still in a processor's cache, by this thread and so many helpers.
constexpr std::size_t kBandBytes = 256 * 1024;
constexpr int kBandHelpers = 3;

// Sets the fourth byte of each pixel, which the converters leave unset: the screen's storage keeps alpha.
[[gnu::target_clones("avx2", "default")]] void fillAlpha(std::uint8_t* pixels, std::size_t count) {
    constexpr std::uint32_t alpha = std::endian::native == std::endian::little ? 0xFF000000u : 0xFFu;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t pixel;
        std::memcpy(&pixel, pixels + i * 4, 4);
        pixel |= alpha;
        std::memcpy(pixels + i * 4, &pixel, 4);
    }
}

// B, G, R and an unset fourth byte, as GL reads BGRA rows: the window's byte order.
ConverterFunc2 converterToBGRA() {
    static const ConverterFunc2 convert = [] {
        // Builds the converters' colour tables once, with whatever adjustments are set.
        float brightness = 0, contrast = 0, saturation = 0, hue = 0;
        COLORCVT_GetColorAdjustments(&brightness, &contrast, &saturation, &hue);
        COLORCVT_SetColorAdjustments(brightness, contrast, saturation, hue);
        return COLORCVT_GetColorConverter2(CID_I420, CID_RGB32);
    }();
    return convert;
}

// x, y, z, u, v of each corner; the picture's first row (v = 0) at the top.
const GLfloat kQuadVertices[] = {
    1, -1, 0, 1, 1,  //
    1, 1, 0, 1, 0,   //
    -1, 1, 0, 0, 0,  //
    -1, -1, 0, 0, 1,
};
const GLushort kQuadIndices[] = {0, 1, 2, 2, 3, 0};
constexpr GLsizei kVertexStride = 5 * sizeof(GLfloat);

std::string infoLog(GLuint object, bool isProgram) {
    char log[256] = {};
    GLsizei length = 0;
    if (isProgram) {
        glGetProgramInfoLog(object, sizeof log, &length, log);
    } else {
        glGetShaderInfoLog(object, sizeof log, &length, log);
    }
    return std::string(log, static_cast<std::size_t>(length));
}

}  // namespace

KZFMPlayerLayer::KZFMPlayerLayer() {
    setOpaque(true);
    graphicsContext_ = EAGLContext::initWithAPI(EAGLRenderingAPI::OpenGLES2);
    if (!graphicsContext_) {
        NSLog("KZFMPlayerLayer: no OpenGL ES 2 context, video is not drawn");
        return;
    }
    EAGLCurrentContextScope current(graphicsContext_);
    initShaders();
    initVertexBufferObjects();
    initTexture();
    if (program_ != 0) pointAttributes();
    glClearColor(0, 0, 0, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

KZFMPlayerLayer::~KZFMPlayerLayer() {
    sws_freeContext(scaler_);
    if (!graphicsContext_) return;
    EAGLCurrentContextScope current(graphicsContext_);
    if (renderbuffer_ != 0) {
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        graphicsContext_->renderbufferStorage(GL_RENDERBUFFER, nullptr);
    }
    destroyFramebuffer();
    glDeleteTextures(1, &texture_);
}

GLuint KZFMPlayerLayer::compileShader(const char* source, GLenum type) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        NSLog("KZFMPlayerLayer: shader compilation failed: %s", infoLog(shader, false).c_str());
        glDeleteShader(shader);
        return kFailedShader;
    }
    return shader;
}

GLuint KZFMPlayerLayer::linkProgram(GLuint vertexShader, GLuint fragmentShader) {
    GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        NSLog("KZFMPlayerLayer: program link failed: %s", infoLog(program, true).c_str());
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

void KZFMPlayerLayer::initShaders() {
    GLuint vertex = compileShader(kVertexShader, GL_VERTEX_SHADER);
    GLuint fragment = compileShader(kFragmentShaderBGRA, GL_FRAGMENT_SHADER);
    program_ = linkProgram(vertex, fragment);
    if (fragment != kFailedShader) glDeleteShader(fragment);
    if (vertex != kFailedShader) glDeleteShader(vertex);
    if (program_ == 0) return;
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "texture"), 0);
}

void KZFMPlayerLayer::initVertexBufferObjects() {
    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuadVertices, kQuadVertices, GL_STATIC_DRAW);
    glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kQuadIndices, kQuadIndices, GL_STATIC_DRAW);
}

void KZFMPlayerLayer::createFramebuffer() {
    glGenRenderbuffers(1, &renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    const bool stored = graphicsContext_->renderbufferStorage(GL_RENDERBUFFER, this);
    const auto width = static_cast<GLsizei>(drawableWidth());
    const auto height = static_cast<GLsizei>(drawableHeight());
    if (stored) screenTexture_ = glRenderbufferStorageFromNewTextureBGRA(width, height);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        NSLog("KZFMPlayerLayer: framebuffer incomplete at %g x %g", bounds().size.width, bounds().size.height);
    }
    glViewport(0, 0, static_cast<GLsizei>(std::ceil(bounds().size.width)),
               static_cast<GLsizei>(std::ceil(bounds().size.height)));
    // Shared storage starts with no alpha: the layer is opaque from the start.
    if (screenTexture_ != 0) glClear(GL_COLOR_BUFFER_BIT);
}

void KZFMPlayerLayer::destroyFramebuffer() {
    if (framebuffer_ != 0) {
        glDeleteFramebuffers(1, &framebuffer_);
        framebuffer_ = 0;
    }
    if (renderbuffer_ != 0) {
        glDeleteRenderbuffers(1, &renderbuffer_);
        renderbuffer_ = 0;
    }
    if (screenTexture_ != 0) {
        glDeleteTextures(1, &screenTexture_);
        screenTexture_ = 0;
    }
}

void KZFMPlayerLayer::layoutSublayers() {
    CAEAGLLayer::layoutSublayers();
    if (!graphicsContext_) return;
    EAGLCurrentContextScope current(graphicsContext_);
    destroyFramebuffer();
    createFramebuffer();
}

void KZFMPlayerLayer::initTexture() {
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    setFilter(GL_LINEAR);
}

void KZFMPlayerLayer::setFilter(GLint filter) {
    if (filter == filter_) return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    filter_ = filter;
}

void KZFMPlayerLayer::pointAttributes() {
    const auto position = static_cast<GLuint>(glGetAttribLocation(program_, "v_pos"));
    const auto texCoord = static_cast<GLuint>(glGetAttribLocation(program_, "v_texCoord"));
    glEnableVertexAttribArray(position);
    glEnableVertexAttribArray(texCoord);
    glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, kVertexStride, nullptr);
    glVertexAttribPointer(texCoord, 2, GL_FLOAT, GL_FALSE, kVertexStride,
                          reinterpret_cast<const void*>(3 * sizeof(GLfloat)));
}

bool KZFMPlayerLayer::convertIntoScreen(const KZFMPlayerLayerPicture& picture, const std::uint8_t* luma,
                                         int lumaPitch) {
    const ConverterFunc2 convert = converterToBGRA();
    const int width = picture.pixelsWide;
    const int height = picture.pixelsHigh;
    const int chromaPitch = (width + 1) / 2;
    const auto screenWidth = static_cast<int>(drawableWidth());
    const auto screenHeight = static_cast<int>(drawableHeight());
    if (width != screenWidth || height != screenHeight) return shrinkIntoScreen(picture, luma, lumaPitch);
    const int rowBytes = screenWidth * 4;
    glBindTexture(GL_TEXTURE_2D, screenTexture_);
    // Unscaled, each pair of rows depends on its own chroma row only: bands of even rows give the bytes of one
    // conversion.
    const int bandRows = std::max<int>(2, static_cast<int>(kBandBytes / static_cast<std::size_t>(rowBytes)) / 2 * 2);
    converted_.resize(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height));
    const auto bandPixels = [&](int band) {
        return converted_.data() + static_cast<std::ptrdiff_t>(band) * bandRows * rowBytes;
    };
    const auto bandHeight = [&](int band) { return std::min(bandRows, height - band * bandRows); };
    if (!bandConverter_) bandConverter_ = std::make_unique<KZFMBandConverter>(kBandHelpers);
    return bandConverter_->run(
        (height + bandRows - 1) / bandRows,
        [&](int band) {
            const int rows = bandHeight(band);
            if (convert(bandPixels(band), width, rows, -rowBytes, 0, 0, width, rows, luma, picture.planes[1],
                        picture.planes[2], width, height, lumaPitch, chromaPitch, chromaPitch, 0, band * bandRows,
                        width, rows) != 0)
                return false;
            fillAlpha(bandPixels(band), static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
            return true;
        },
        [&](int band) {
            const int rows = bandHeight(band);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, height - band * bandRows - rows, width, rows, GL_BGRA_EXT,
                            GL_UNSIGNED_BYTE, bandPixels(band));
        });
}

// The library's fast bilinear scaler does the scaling and the conversion (studio-range BT.601, as the
// converters read pictures) in one pass, at a fraction of the converters' cost for a scaled picture.
bool KZFMPlayerLayer::shrinkIntoScreen(const KZFMPlayerLayerPicture& picture, const std::uint8_t* luma, int lumaPitch) {
    const int width = picture.pixelsWide;
    const int height = picture.pixelsHigh;
    const int chromaPitch = (width + 1) / 2;
    const auto screenWidth = static_cast<int>(drawableWidth());
    const auto screenHeight = static_cast<int>(drawableHeight());
    scaler_ = sws_getCachedContext(scaler_, width, height, AV_PIX_FMT_YUV420P, screenWidth, screenHeight, AV_PIX_FMT_BGRA,
                                   SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_) return false;
    sws_setColorspaceDetails(scaler_, sws_getCoefficients(SWS_CS_ITU601), 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                             1 << 16, 1 << 16);
    // The scaler writes whole blocks of pixels: each row has room up to a multiple of 64 bytes past its last.
    const int rowBytes = (screenWidth * 4 + 63) / 64 * 64;
    converted_.resize(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(screenHeight));
    // Rows bottom first, as the screen's storage holds them: the first row goes last in memory.
    const std::uint8_t* const source[4] = {luma, picture.planes[1], picture.planes[2], nullptr};
    const int sourceStrides[4] = {lumaPitch, chromaPitch, chromaPitch, 0};
    std::uint8_t* const target[4] = {converted_.data() + static_cast<std::ptrdiff_t>(screenHeight - 1) * rowBytes, nullptr,
                                     nullptr, nullptr};
    const int targetStrides[4] = {-rowBytes, 0, 0, 0};
    if (sws_scale(scaler_, source, sourceStrides, 0, height, target, targetStrides) != screenHeight) return false;
    glBindTexture(GL_TEXTURE_2D, screenTexture_);
    if (rowBytes == screenWidth * 4) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, screenWidth, screenHeight, GL_BGRA_EXT, GL_UNSIGNED_BYTE, converted_.data());
    } else {
        for (int row = 0; row < screenHeight; ++row)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, screenWidth, 1, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                            converted_.data() + static_cast<std::ptrdiff_t>(row) * rowBytes);
    }
    return true;
}

bool KZFMPlayerLayer::uploadYUVPicture(const KZFMPlayerLayerPicture& picture, const std::uint8_t* luma,
                                        int lumaPitch) {
    const ConverterFunc2 convert = converterToBGRA();
    const int width = picture.pixelsWide;
    const int height = picture.pixelsHigh;
    const int chromaPitch = (width + 1) / 2;
    // A picture larger than the layer is scaled down on conversion, so the texture has the layer's size and
    // is drawn 1:1; a smaller one is converted at its own size and stretched by GL's filter.
    const auto drawnWidth = static_cast<int>(drawableWidth());
    const auto drawnHeight = static_cast<int>(drawableHeight());
    const bool shrinks = drawnWidth > 0 && drawnHeight > 0 && drawnWidth <= width && drawnHeight <= height;
    for (const bool toLayer : {shrinks, false}) {
        const int textureWidth = toLayer ? drawnWidth : width;
        const int textureHeight = toLayer ? drawnHeight : height;
        converted_.resize(static_cast<std::size_t>(textureWidth) * static_cast<std::size_t>(textureHeight) * 4);
        if (convert(converted_.data(), textureWidth, textureHeight, textureWidth * 4, 0, 0, textureWidth,
                    textureHeight, luma, picture.planes[1], picture.planes[2], width, height, lumaPitch, chromaPitch,
                    chromaPitch, 0, 0, width, height) == 0) {
            glBindTexture(GL_TEXTURE_2D, texture_);
            glTexImageBGRA(storage_, textureWidth, textureHeight, converted_.data());
            return true;
        }
        if (!toLayer) break;
    }
    return false;
}

void KZFMPlayerLayer::drawQuad() {
    // A texture of the layer's size maps texel centres onto pixel centres: nearest sampling gives the same
    // picture as linear, for less work.
    const bool oneToOne = static_cast<std::size_t>(storage_.width) == drawableWidth() &&
                          static_cast<std::size_t>(storage_.height) == drawableHeight();
    setFilter(oneToOne ? GL_NEAREST : GL_LINEAR);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
}

void KZFMPlayerLayer::drawVideoFrame(const KZFMPlayerLayerPicture& picture) {
    if (!graphicsContext_ || program_ == 0) return;
    EAGLContext::setCurrentContext(graphicsContext_);
    pixelFormat_ = picture.pixelFormat;
    const int width = picture.pixelsWide;
    const int height = picture.pixelsHigh;
    if (width <= 0 || height <= 0) return;
    if (pixelFormat_ == kKZFMPixelFormatBGRA) {
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImageBGRA(storage_, width, height, picture.planes[0]);
        drawQuad();
    } else if (pixelFormat_ == kKZFMPixelFormatYUV420P) {
        // The converters read luma rows from a 4-byte aligned start at a pitch of whole words.
        const std::uint8_t* luma = picture.planes[0];
        int lumaPitch = width;
        if (width % 4 != 0 || reinterpret_cast<std::uintptr_t>(luma) % 4 != 0) {
            lumaPitch = (width + 3) / 4 * 4;
            alignedLuma_.resize(static_cast<std::size_t>(lumaPitch) * static_cast<std::size_t>(height));
            for (int row = 0; row < height; ++row) {
                std::memcpy(alignedLuma_.data() + static_cast<std::ptrdiff_t>(row) * lumaPitch,
                            luma + static_cast<std::ptrdiff_t>(row) * width, static_cast<std::size_t>(width));
            }
            luma = alignedLuma_.data();
        }
        const bool fillsScreen = screenTexture_ != 0 && static_cast<std::size_t>(width) >= drawableWidth() &&
                                 static_cast<std::size_t>(height) >= drawableHeight();
        if (!(fillsScreen && convertIntoScreen(picture, luma, lumaPitch))) {
            if (!uploadYUVPicture(picture, luma, lumaPitch)) return;
            drawQuad();
        }
    } else {
        return;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    graphicsContext_->presentRenderbuffer(GL_RENDERBUFFER);
    glDiscardColorAttachment();
    glGetError();
}
