#include "app/MediaPlayer/KZFMPlayerLayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <GLES3/gl3.h>

#include "framework/colorconvert/colorcvt.h"
#include "platform/dispatch/queue.h"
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

// Unscaled conversions run in up to this many bands of at least so many rows.
constexpr int kMaxBands = 4;
constexpr int kMinBandRows = 64;

// Runs work(0) to work(count - 1) on this thread and the global queue and answers whether all succeeded, once
// all ran. Bands are taken in turn, so this thread does the ones no worker came for: on a busy machine it does
// not wait for workers to start. A worker that starts late finds nothing left and touches nothing else.
bool runBands(int count, const std::function<bool(int)>& work) {
    struct Bands {
        const std::function<bool(int)>* work;
        int count;
        std::atomic<int> next{0};
        std::mutex mutex;
        std::condition_variable finished;
        int done = 0;
        bool succeeded = true;
    };
    auto bands = std::make_shared<Bands>();
    bands->work = &work;
    bands->count = count;
    const auto take = [](Bands& b) {
        for (int band = b.next.fetch_add(1); band < b.count; band = b.next.fetch_add(1)) {
            const bool succeeded = (*b.work)(band);
            std::lock_guard lock(b.mutex);
            b.succeeded = b.succeeded && succeeded;
            if (++b.done == b.count) b.finished.notify_all();
        }
    };
    for (int worker = 1; worker < count; ++worker) DispatchQueue::global()->async([bands, take] { take(*bands); });
    take(*bands);
    std::unique_lock lock(bands->mutex);
    bands->finished.wait(lock, [&] { return bands->done == bands->count; });
    return bands->succeeded;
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
    if (!graphicsContext_) return;
    EAGLCurrentContextScope current(graphicsContext_);
    if (renderbuffer_ != 0) {
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        graphicsContext_->renderbufferStorage(GL_RENDERBUFFER, nullptr);
    }
    destroyFramebuffer();
    if (copyFramebuffer_ != 0) glDeleteFramebuffers(1, &copyFramebuffer_);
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
    graphicsContext_->renderbufferStorage(GL_RENDERBUFFER, this);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        NSLog("KZFMPlayerLayer: framebuffer incomplete at %g x %g", bounds().size.width, bounds().size.height);
    }
    glViewport(0, 0, static_cast<GLsizei>(std::ceil(bounds().size.width)),
               static_cast<GLsizei>(std::ceil(bounds().size.height)));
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
    // Framebuffer blits are OpenGL ES 3: an ES 2 context draws every picture through the program.
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version == nullptr || std::strncmp(version, "OpenGL ES 2", 11) == 0) return;
    glGenFramebuffers(1, &copyFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, copyFramebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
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

bool KZFMPlayerLayer::uploadYUVPicture(const KZFMPlayerLayerPicture& picture) {
    // R, G, B and an unset fourth byte, as GL reads RGBA rows.
    static const ConverterFunc2 convert = [] {
        // Builds the converters' colour tables once, with whatever adjustments are set.
        float brightness = 0, contrast = 0, saturation = 0, hue = 0;
        COLORCVT_GetColorAdjustments(&brightness, &contrast, &saturation, &hue);
        COLORCVT_SetColorAdjustments(brightness, contrast, saturation, hue);
        return COLORCVT_GetColorConverter2(CID_I420, CID_BGR32);
    }();
    const int width = picture.pixelsWide;
    const int height = picture.pixelsHigh;
    const int chromaPitch = (width + 1) / 2;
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
    // A picture larger than the layer is scaled down on conversion, so the texture has the layer's size and
    // is drawn 1:1; a smaller one is converted at its own size and stretched by GL's filter.
    const auto drawnWidth = static_cast<int>(drawableWidth());
    const auto drawnHeight = static_cast<int>(drawableHeight());
    const bool shrinks = drawnWidth > 0 && drawnHeight > 0 && drawnWidth <= width && drawnHeight <= height;
    for (const bool toLayer : {shrinks, false}) {
        const int textureWidth = toLayer ? drawnWidth : width;
        const int textureHeight = toLayer ? drawnHeight : height;
        // A copy takes GL's rows, bottom first; the quad's texture has the picture's first row first.
        const bool copies = copyFramebuffer_ != 0 && textureWidth == drawnWidth && textureHeight == drawnHeight;
        const int pitch = copies ? -textureWidth * 4 : textureWidth * 4;
        converted_.resize(static_cast<std::size_t>(textureWidth) * static_cast<std::size_t>(textureHeight) * 4);
        auto convertRows = [&](int first, int rows, int sourceFirst, int sourceRows) {
            return convert(converted_.data(), textureWidth, textureHeight, pitch, 0, first, textureWidth, rows, luma,
                           picture.planes[1], picture.planes[2], width, height, lumaPitch, chromaPitch, chromaPitch, 0,
                           sourceFirst, width, sourceRows);
        };
        bool converted = false;
        if (textureWidth == width && textureHeight == height && height >= 2 * kMinBandRows) {
            // Unscaled, each pair of rows depends on its own chroma row only: bands of even rows converted at
            // once give the bytes of one conversion.
            const int bands = std::min(kMaxBands, height / kMinBandRows);
            const int bandRows = (height / bands + 1) / 2 * 2;
            converted = runBands(bands, [&](int band) {
                const int first = band * bandRows;
                const int rows = band == bands - 1 ? height - first : bandRows;
                return convertRows(first, rows, first, rows) == 0;
            });
        } else {
            converted = convertRows(0, textureHeight, 0, height) == 0;
        }
        if (converted) {
            glTexImageRGBA(storage_, textureWidth, textureHeight, converted_.data());
            textureIsBottomUp_ = copies;
            return true;
        }
        if (!toLayer) break;
    }
    return false;
}

void KZFMPlayerLayer::drawVideoFrame(const KZFMPlayerLayerPicture& picture) {
    if (!graphicsContext_ || program_ == 0) return;
    EAGLContext::setCurrentContext(graphicsContext_);
    pixelFormat_ = picture.pixelFormat;
    if (picture.pixelsWide <= 0 || picture.pixelsHigh <= 0) return;
    if (pixelFormat_ == kKZFMPixelFormatBGRA) {
        glTexImageBGRA(storage_, picture.pixelsWide, picture.pixelsHigh, picture.planes[0]);
        textureIsBottomUp_ = false;
    } else if (pixelFormat_ != kKZFMPixelFormatYUV420P || !uploadYUVPicture(picture)) {
        return;
    }
    if (textureIsBottomUp_) {
        // Rows of the layer's size in the renderbuffer's format: the driver copies them, no shading.
        const GLint width = storage_.width;
        const GLint height = storage_.height;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, copyFramebuffer_);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    } else {
        // A texture of the layer's size maps texel centres onto pixel centres: nearest sampling gives the same
        // picture as linear, for less work.
        const bool oneToOne = static_cast<std::size_t>(storage_.width) == drawableWidth() &&
                              static_cast<std::size_t>(storage_.height) == drawableHeight();
        setFilter(oneToOne ? GL_NEAREST : GL_LINEAR);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    graphicsContext_->presentRenderbuffer(GL_RENDERBUFFER);
    glDiscardColorAttachment();
    glGetError();
}
