/*
 * Draws decoded pictures with OpenGL ES 2 into the layer's renderbuffer and presents them. The
 * constructor sets up what lasts as long as the context: the programs, the quad's buffers and the
 * pixel-store state. A layout makes the framebuffer and the viewport, so one has to come before
 * the first draw. drawVideoFrame then makes new textures if the format or size has changed,
 * uploads the planes, draws the quad and presents. GL bindings made in one method are relied on by
 * later ones, so a binding changed in this context must be put back.
 */
#include "app/MediaPlayer/KZFMPlayerLayer.h"

#include <cmath>
#include <string>

#include "platform/foundation/ns_log.h"
#include "platform/graphics/egl_gl_extensions.h"

namespace {

// The quad's corners are already in clip space, so positions pass through unchanged. The buffer
// supplies three floats for v_pos, and GL fills in the fourth, w, as 1.
const char* const kVertexShader =
    "attribute vec4 v_pos; attribute vec2 v_texCoord; varying   vec2 f_texCoord; void main(void) {     f_texCoord = "
    "v_texCoord;     gl_Position = v_pos; } ";

// The sample goes out unchanged, so the texture must already deliver red, green and blue in their
// own channels. Alpha is passed on too.
const char* const kFragmentShaderBGRA =
    "varying mediump vec2 f_texCoord; uniform sampler2D texture; void main(void) {    gl_FragColor = "
    "texture2D(texture, f_texCoord); } ";

// Studio-range BT.601, as video holds its pictures: luma 16-235 and chroma 16-240 about 128 are expanded to
// the full range before the matrix, so black shows black and white white.
const char* const kFragmentShaderYUV =
    "varying mediump vec2 f_texCoord; uniform sampler2D texture_Y; uniform sampler2D texture_U; uniform sampler2D "
    "texture_V; void main() {     highp float y = (texture2D(texture_Y, f_texCoord).r - 0.0627451) * 1.1643836;     "
    "highp float u = (texture2D(texture_U, f_texCoord).r - 0.5019608) * 1.1383929;     highp float v = "
    "(texture2D(texture_V, f_texCoord).r - 0.5019608) * 1.1383929;         highp float r = y + 1.402 * v;     highp "
    "float g = y - 0.3441363 * u - 0.7141363 * v;     highp float b = y + 1.772 * u;         gl_FragColor = vec4(r, g, "
    "b, 1.0); }";

// Kept apart from 0, which glCreateShader itself returns on error. It names no shader object, so
// callers test for it before deleting.
constexpr GLuint kFailedShader = ~0u;

// x, y, z, u, v of each corner; the picture's first row (v = 0) at the top.
const GLfloat kQuadVertices[] = {
    1, -1, 0, 1, 1,  //
    1, 1, 0, 1, 0,   //
    -1, 1, 0, 0, 0,  //
    -1, -1, 0, 0, 1,
};
// Two triangles that share the diagonal from the bottom right corner (0) to the top left (2).
const GLushort kQuadIndices[] = {0, 1, 2, 2, 3, 0};
constexpr GLsizei kVertexStride = 5 * sizeof(GLfloat);

// A log longer than the buffer is cut at 255 characters. The length starts at 0, so the result is
// empty if GL writes nothing.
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

// Leaves the new texture bound to the given unit. The filter and wrap settings are needed for
// completeness: GL's default minifying filter expects mipmaps, and ES 2 samples textures whose
// sizes are not powers of two only with clamped edges and no mipmaps. Without them such a picture
// would come out black.
void makeTexture(GLuint& texture, GLenum unit) {
    glActiveTexture(unit);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// The bound texture's minifying and magnifying filter.
void setFilter(GLint filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

// Enables both attributes and points them at the quad: 3 floats of position, then 2 of texture coordinates.
void pointAttributes(GLint positionSlot, GLint texCoordSlot) {
    glEnableVertexAttribArray(static_cast<GLuint>(positionSlot));
    glEnableVertexAttribArray(static_cast<GLuint>(texCoordSlot));
    // The last argument is a byte offset into the buffer bound to GL_ARRAY_BUFFER, which
    // initVertexBufferObjects leaves bound. With no buffer bound, GL would take it as a client
    // memory address.
    glVertexAttribPointer(static_cast<GLuint>(positionSlot), 3, GL_FLOAT, GL_FALSE, kVertexStride, nullptr);
    glVertexAttribPointer(static_cast<GLuint>(texCoordSlot), 2, GL_FLOAT, GL_FALSE, kVertexStride,
                          reinterpret_cast<const void*>(3 * sizeof(GLfloat)));
}

void disableAttributes(GLint positionSlot, GLint texCoordSlot) {
    glDisableVertexAttribArray(static_cast<GLuint>(positionSlot));
    glDisableVertexAttribArray(static_cast<GLuint>(texCoordSlot));
}

}  // namespace

KZFMPlayerLayer::KZFMPlayerLayer() {
    setOpaque(true);
    graphicsContext_ = EAGLContext::initWithAPI(EAGLRenderingAPI::OpenGLES2);
    // A layer without a context remains a valid object: layout, drawing and destruction test for
    // it and return early.
    if (!graphicsContext_) {
        NSLog("KZFMPlayerLayer: no OpenGL ES 2 context, video is not drawn");
        return;
    }
    EAGLCurrentContextScope current(graphicsContext_);
    initShaders();
    initVertexBufferObjects();
    glClearColor(0, 0, 0, 1);
    // Plane rows are packed without padding. Under GL's default alignment of 4, a chroma row of
    // 161 bytes would be read as 164, and each following row would start 3 bytes too far on.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

KZFMPlayerLayer::~KZFMPlayerLayer() {
    if (!graphicsContext_) return;
    EAGLCurrentContextScope current(graphicsContext_);
    // The textures are deleted while the layer's context is current, because GL names mean
    // something only in the context that made them.
    endRenderer();
    if (renderbuffer_ != 0) {
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        // Storage without a layer lets go of this one before the renderbuffer is deleted. It acts
        // on the bound renderbuffer, hence the bind above.
        graphicsContext_->renderbufferStorage(GL_RENDERBUFFER, nullptr);
    }
    destroyFramebuffer();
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

// Returns 0 on failure. That covers a shader that did not compile: kFailedShader cannot be
// attached, and a program lacking either stage does not link.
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

// One vertex shader serves both programs, so it is deleted last. Deleting an attached shader only
// marks it, and the linked program goes on working. The YUV program is built only once the BGRA
// one has linked, so a nonzero program_yuv_ means that both are usable; drawVideoFrame relies on
// this.
void KZFMPlayerLayer::initShaders() {
    GLuint vertex = compileShader(kVertexShader, GL_VERTEX_SHADER);
    GLuint fragmentBGRA = compileShader(kFragmentShaderBGRA, GL_FRAGMENT_SHADER);
    program_rgba_ = linkProgram(vertex, fragmentBGRA);
    if (fragmentBGRA != kFailedShader) glDeleteShader(fragmentBGRA);
    if (program_rgba_ != 0) {
        positionSlot_rgba_ = glGetAttribLocation(program_rgba_, "v_pos");
        texCoordSlot_rgba_ = glGetAttribLocation(program_rgba_, "v_texCoord");
        textureSlot_rgba_ = glGetUniformLocation(program_rgba_, "texture");
        GLuint fragmentYUV = compileShader(kFragmentShaderYUV, GL_FRAGMENT_SHADER);
        program_yuv_ = linkProgram(vertex, fragmentYUV);
        if (fragmentYUV != kFailedShader) glDeleteShader(fragmentYUV);
        if (program_yuv_ != 0) {
            positionSlot_yuv_ = glGetAttribLocation(program_yuv_, "v_pos");
            texCoordSlot_yuv_ = glGetAttribLocation(program_yuv_, "v_texCoord");
            textureYSlot_yuv_ = glGetUniformLocation(program_yuv_, "texture_Y");
            textureUSlot_yuv_ = glGetUniformLocation(program_yuv_, "texture_U");
            textureVSlot_yuv_ = glGetUniformLocation(program_yuv_, "texture_V");
        }
    }
    if (vertex != kFailedShader) glDeleteShader(vertex);
}

// Both buffers stay bound afterwards: pointAttributes and glDrawElements refer to them by offset
// alone.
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
    // The layer's storage comes first. If the call below can share a texture's storage it gives
    // the bound renderbuffer that instead; otherwise it yields 0 and the layer's storage stays in
    // use.
    if (graphicsContext_->renderbufferStorage(GL_RENDERBUFFER, this)) {
        screenTexture_ = glRenderbufferStorageFromNewTextureBGRA(static_cast<GLsizei>(drawableWidth()),
                                                                 static_cast<GLsizei>(drawableHeight()));
    }
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        NSLog("KZFMPlayerLayer: framebuffer incomplete at %g x %g", bounds().size.width, bounds().size.height);
    }
    // Fractional bounds round up, so that the quad reaches the last partly covered pixel: 33.5 x
    // 17.2 gives a viewport of 34 x 18.
    viewportWidth_ = static_cast<GLsizei>(std::ceil(bounds().size.width));
    viewportHeight_ = static_cast<GLsizei>(std::ceil(bounds().size.height));
    glViewport(0, 0, viewportWidth_, viewportHeight_);
    // Shared storage starts undefined: the layer shows opaque black until the first picture.
    if (screenTexture_ != 0) glClear(GL_COLOR_BUFFER_BIT);
}

// Names are zeroed as they are deleted, so this may run before anything was created, as at the
// first layout, or twice in a row.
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

// Programs, quad buffers and picture textures survive a layout; only the render target is
// replaced. The scope gives the caller its own context back.
void KZFMPlayerLayer::layoutSublayers() {
    CAEAGLLayer::layoutSublayers();
    if (!graphicsContext_) return;
    EAGLCurrentContextScope current(graphicsContext_);
    destroyFramebuffer();
    createFramebuffer();
}

void KZFMPlayerLayer::beginRGBARenderer() {
    makeTexture(texture_rgba_, GL_TEXTURE0);
    // The record describes the previous texture's storage. It starts afresh with the new texture,
    // which has none yet.
    storage_rgba_ = {};
    // glUniform1i sets a value in the program in use, so the program has to be selected first.
    glUseProgram(program_rgba_);
    pointAttributes(positionSlot_rgba_, texCoordSlot_rgba_);
    glUniform1i(textureSlot_rgba_, 0);
}

void KZFMPlayerLayer::endRGBARenderer() {
    // The attributes are disabled by this program's slots, since the next program may have been
    // given other slot numbers.
    disableAttributes(positionSlot_rgba_, texCoordSlot_rgba_);
    glDeleteTextures(1, &texture_rgba_);
    texture_rgba_ = 0;
}

void KZFMPlayerLayer::beginYUVRenderer() {
    for (std::size_t plane = 0; plane < texture_yuv_.size(); ++plane) {
        // The plane number is also the texture unit, and the samplers below are set to the same 0,
        // 1, 2. The three must stay in step, or the colours swap.
        makeTexture(texture_yuv_[plane], GL_TEXTURE0 + static_cast<GLenum>(plane));
        storage_yuv_[plane] = {};
    }
    glUseProgram(program_yuv_);
    pointAttributes(positionSlot_yuv_, texCoordSlot_yuv_);
    glUniform1i(textureYSlot_yuv_, 0);
    glUniform1i(textureUSlot_yuv_, 1);
    glUniform1i(textureVSlot_yuv_, 2);
}

void KZFMPlayerLayer::endYUVRenderer() {
    disableAttributes(positionSlot_yuv_, texCoordSlot_yuv_);
    glDeleteTextures(static_cast<GLsizei>(texture_yuv_.size()), texture_yuv_.data());
    texture_yuv_ = {};
}

void KZFMPlayerLayer::endRenderer() {
    if (pixelFormat_ == kKZFMPixelFormatYUV420P) endYUVRenderer();
    if (pixelFormat_ == kKZFMPixelFormatBGRA) endRGBARenderer();
}

void KZFMPlayerLayer::beginRenderer() {
    if (pixelFormat_ == kKZFMPixelFormatYUV420P) beginYUVRenderer();
    if (pixelFormat_ == kKZFMPixelFormatBGRA) beginRGBARenderer();
}

void KZFMPlayerLayer::drawVideoFrame(const KZFMPlayerLayerPicture& picture) {
    // Testing the YUV program is enough for both formats, as it exists only if the BGRA program
    // does.
    if (!graphicsContext_ || program_yuv_ == 0) return;
    EAGLContext::setCurrentContext(graphicsContext_);
    const GLsizei width = picture.pixelsWide;
    const GLsizei height = picture.pixelsHigh;
    if (picture.pixelFormat != pixelFormat_ || width != pixelsWide_ || height != pixelsHigh_) {
        // endRenderer picks what to tear down by pixelFormat_, so it must run before the new
        // format is stored, and beginRenderer after. On the first picture the format is still
        // none, and nothing is ended.
        endRenderer();
        pixelFormat_ = picture.pixelFormat;
        pixelsWide_ = width;
        pixelsHigh_ = height;
        beginRenderer();
    }
    // Comes after the switch above, so an empty picture still retires the old renderer and is
    // remembered as the latest size.
    if (width <= 0 || height <= 0) return;
    // Drawn 1:1, every pixel's centre falls on a texel's centre of a full-size plane, where the linear
    // filter gives the texel itself: such a plane is sampled nearest, which a software rasteriser
    // does at a fraction of the cost. Half-size chroma planes stay linear, blended between texels.
    const GLint fullSizeFilter = viewportWidth_ == width && viewportHeight_ == height ? GL_NEAREST : GL_LINEAR;
    if (pixelFormat_ == kKZFMPixelFormatBGRA) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture_rgba_);
        setFilter(fullSizeFilter);
        glTexImageBGRA(storage_rgba_, width, height, picture.planes[0]);
    } else if (pixelFormat_ == kKZFMPixelFormatYUV420P) {
        // The chroma planes hold half the width and height rounded up, as the frames lay them out.
        const GLsizei planeWidths[] = {width, (width + 1) / 2, (width + 1) / 2};
        const GLsizei planeHeights[] = {height, (height + 1) / 2, (height + 1) / 2};
        for (std::size_t plane = 0; plane < texture_yuv_.size(); ++plane) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(plane));
            glBindTexture(GL_TEXTURE_2D, texture_yuv_[plane]);
            // Chroma textures keep the linear filter that makeTexture gave them.
            if (plane == 0) setFilter(fullSizeFilter);
            glTexImageSingleChannel(storage_yuv_[plane], planeWidths[plane], planeHeights[plane], picture.planes[plane]);
        }
    } else {
        return;
    }
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    // Presenting works on the bound renderbuffer. Its contents are not needed once presented, so
    // they are discarded afterwards, not before.
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    graphicsContext_->presentRenderbuffer(GL_RENDERBUFFER);
    glDiscardColorAttachment();
    // Takes one pending error off the context, so that a later glGetError there does not report
    // it.
    glGetError();
}
