#include "app/MediaPlayer/KZFMPlayerLayer.h"

#include <cmath>

#include "platform/foundation/ns_log.h"
#include "platform/graphics/egl_gl_extensions.h"

namespace {

const char* const kVertexShader =
    "attribute vec4 v_pos; attribute vec2 v_texCoord; varying   vec2 f_texCoord; void main(void) {     f_texCoord = "
    "v_texCoord;     gl_Position = v_pos; } ";

const char* const kFragmentShaderBGRA =
    "varying mediump vec2 f_texCoord; uniform sampler2D texture; void main(void) {    gl_FragColor = "
    "texture2D(texture, f_texCoord); } ";

const char* const kFragmentShaderYUV =
    "varying mediump vec2 f_texCoord; uniform sampler2D texture_Y; uniform sampler2D texture_U; uniform sampler2D "
    "texture_V; void main() {     highp float y = (texture2D(texture_Y, f_texCoord).r - 0.0625) * 1.1643;     highp "
    "float u = texture2D(texture_U, f_texCoord).r - 0.5;     highp float v = texture2D(texture_V, f_texCoord).r - "
    "0.5;         highp float r = y + 1.13983 * v;     highp float g = y - 0.39465 * u - 0.58060 * v;     highp "
    "float b = y + 2.03211 * u;         gl_FragColor = vec4(r, g, b, 1.0); }";

constexpr GLuint kFailedShader = ~0u;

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

void makeTexture(GLuint& texture, GLenum unit) {
    glActiveTexture(unit);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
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

void KZFMPlayerLayer::pointAttributes(GLint positionSlot, GLint texCoordSlot) {
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glEnableVertexAttribArray(static_cast<GLuint>(positionSlot));
    glEnableVertexAttribArray(static_cast<GLuint>(texCoordSlot));
    glVertexAttribPointer(static_cast<GLuint>(positionSlot), 3, GL_FLOAT, GL_FALSE, kVertexStride, nullptr);
    glVertexAttribPointer(static_cast<GLuint>(texCoordSlot), 2, GL_FLOAT, GL_FALSE, kVertexStride,
                          reinterpret_cast<const void*>(3 * sizeof(GLfloat)));
}

void KZFMPlayerLayer::beginRGBARenderer() {
    makeTexture(texture_rgba_, GL_TEXTURE0);
    glUseProgram(program_rgba_);
    glUniform1i(textureSlot_rgba_, 0);
    pointAttributes(positionSlot_rgba_, texCoordSlot_rgba_);
}

void KZFMPlayerLayer::endRGBARenderer() {
    glDisableVertexAttribArray(static_cast<GLuint>(positionSlot_rgba_));
    glDisableVertexAttribArray(static_cast<GLuint>(texCoordSlot_rgba_));
    glDeleteTextures(1, &texture_rgba_);
    texture_rgba_ = 0;
    storage_rgba_ = {};
}

void KZFMPlayerLayer::beginYUVRenderer() {
    makeTexture(texture_yuv_[0], GL_TEXTURE0);
    makeTexture(texture_yuv_[1], GL_TEXTURE1);
    makeTexture(texture_yuv_[2], GL_TEXTURE2);
    glUseProgram(program_yuv_);
    glUniform1i(textureYSlot_yuv_, 0);
    glUniform1i(textureUSlot_yuv_, 1);
    glUniform1i(textureVSlot_yuv_, 2);
    pointAttributes(positionSlot_yuv_, texCoordSlot_yuv_);
}

void KZFMPlayerLayer::endYUVRenderer() {
    glDisableVertexAttribArray(static_cast<GLuint>(positionSlot_yuv_));
    glDisableVertexAttribArray(static_cast<GLuint>(texCoordSlot_yuv_));
    glDeleteTextures(3, texture_yuv_.data());
    texture_yuv_ = {};
    storage_yuv_ = {};
}

void KZFMPlayerLayer::drawVideoFrame(const KZFMPlayerLayerPicture& picture) {
    if (!graphicsContext_ || program_yuv_ == 0) return;
    EAGLContext::setCurrentContext(graphicsContext_);
    if (picture.pixelFormat != pixelFormat_) {
        if (pixelFormat_ == kKZFMPixelFormatYUV420P) endYUVRenderer();
        if (pixelFormat_ == kKZFMPixelFormatBGRA) endRGBARenderer();
        pixelFormat_ = picture.pixelFormat;
        if (pixelFormat_ == kKZFMPixelFormatYUV420P) beginYUVRenderer();
        if (pixelFormat_ == kKZFMPixelFormatBGRA) beginRGBARenderer();
    }
    const GLsizei width = picture.pixelsWide;
    const GLsizei height = picture.pixelsHigh;
    if (width <= 0 || height <= 0) return;
    if (pixelFormat_ == kKZFMPixelFormatBGRA) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture_rgba_);
        glTexImageBGRA(storage_rgba_, width, height, picture.planes[0]);
    } else if (pixelFormat_ == kKZFMPixelFormatYUV420P) {
        // The chroma planes hold half the width and height rounded up, as the frames lay them out.
        const GLsizei chromaWidth = (width + 1) / 2;
        const GLsizei chromaHeight = (height + 1) / 2;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture_yuv_[0]);
        glTexImageSingleChannel(storage_yuv_[0], width, height, picture.planes[0]);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, texture_yuv_[1]);
        glTexImageSingleChannel(storage_yuv_[1], chromaWidth, chromaHeight, picture.planes[1]);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, texture_yuv_[2]);
        glTexImageSingleChannel(storage_yuv_[2], chromaWidth, chromaHeight, picture.planes[2]);
    } else {
        return;
    }
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    graphicsContext_->presentRenderbuffer(GL_RENDERBUFFER);
    glDiscardColorAttachment();
    glGetError();
}
