#include "platform/uikit/ui_gl_compositor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/graphics/egl_display.h"
#include "platform/graphics/gl_layer.h"

namespace {

constexpr const char* kCompositorVertexShader = R"(
attribute vec2 position;
attribute vec2 coordinate;
uniform vec2 targetSize;
varying vec2 texel;
void main() {
    texel = coordinate;
    gl_Position = vec4(position.x / targetSize.x * 2.0 - 1.0, 1.0 - position.y / targetSize.y * 2.0, 0.0, 1.0);
}
)";

// Cairo's pixels are premultiplied BGRA bytes, uploaded as RGBA: swizzle 1 turns them back.
constexpr const char* kCompositorFragmentShader = R"(
precision mediump float;
varying vec2 texel;
uniform sampler2D picture;
uniform float swizzle;
uniform float opacity;
void main() {
    vec4 colour = texture2D(picture, texel);
    gl_FragColor = mix(colour, colour.bgra, swizzle) * opacity;
}
)";

// Makes the compositor's context current for the scope and restores what was current before.
class CompositorCurrentScope {
public:
    CompositorCurrentScope()
        : display_(eglGetCurrentDisplay()), draw_(eglGetCurrentSurface(EGL_DRAW)), read_(eglGetCurrentSurface(EGL_READ)),
          context_(eglGetCurrentContext()) {}
    ~CompositorCurrentScope() {
        if (context_ != EGL_NO_CONTEXT) eglMakeCurrent(display_, draw_, read_, context_);
        else eglMakeCurrent(eglSharedDisplay().display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    CompositorCurrentScope(const CompositorCurrentScope&) = delete;
    CompositorCurrentScope& operator=(const CompositorCurrentScope&) = delete;

private:
    EGLDisplay display_;
    EGLSurface draw_;
    EGLSurface read_;
    EGLContext context_;
};

GLuint compositorShader(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool compositorDisplayHas(const char* extension) {
    const char* list = eglQueryString(eglSharedDisplay().display, EGL_EXTENSIONS);
    if (list == nullptr) return false;
    const std::size_t length = std::strlen(extension);
    for (const char* at = std::strstr(list, extension); at != nullptr; at = std::strstr(at + 1, extension))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
    return false;
}

EGLContext compositorCreateContext(std::string* reason) {
    const EGLSharedDisplay& shared = eglSharedDisplay();
    if (shared.display == EGL_NO_DISPLAY) {
        if (reason) *reason = shared.error;
        return EGL_NO_CONTEXT;
    }
    if (!compositorDisplayHas("EGL_KHR_gl_renderbuffer_image") || !compositorDisplayHas("EGL_KHR_image_base")) {
        if (reason) *reason = "EGL cannot make images of renderbuffers";
        return EGL_NO_CONTEXT;
    }
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(shared.display, shared.config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT && reason) *reason = "EGL refused a GLES2 context";
    return context;
}

// The bounding box of a rectangle under the matrix.
CGRect compositorMappedRect(const cairo_matrix_t& matrix, const CGRect& rect) {
    double xs[4] = {CGRectGetMinX(rect), CGRectGetMaxX(rect), CGRectGetMinX(rect), CGRectGetMaxX(rect)};
    double ys[4] = {CGRectGetMinY(rect), CGRectGetMinY(rect), CGRectGetMaxY(rect), CGRectGetMaxY(rect)};
    for (int i = 0; i < 4; ++i) cairo_matrix_transform_point(&matrix, &xs[i], &ys[i]);
    const double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
    const double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

UIGLCompositor::UIGLCompositor(EGLContext context, EGLSurface surface) : context_(context), surface_(surface) {
    createImage_ = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
    destroyImage_ = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
    imageTargetTexture_ = reinterpret_cast<PFNGLEGLIMAGETARGETTEXTURE2DOESPROC>(eglGetProcAddress("glEGLImageTargetTexture2DOES"));
}

std::unique_ptr<UIGLCompositor> UIGLCompositor::createForWindow(EGLNativeWindowType window, std::string* reason) {
    const EGLSharedDisplay& shared = eglSharedDisplay();
    if (!shared.windowSurfaces) {
        if (reason) *reason = shared.error.empty() ? "the EGL display makes no window surfaces" : shared.error;
        return nullptr;
    }
    EGLContext context = compositorCreateContext(reason);
    if (context == EGL_NO_CONTEXT) return nullptr;
    EGLSurface surface = eglCreateWindowSurface(shared.display, shared.config, window, nullptr);
    if (surface == EGL_NO_SURFACE) {
        if (reason) *reason = "EGL refused a surface for the window";
        eglDestroyContext(shared.display, context);
        return nullptr;
    }
    std::unique_ptr<UIGLCompositor> compositor(new UIGLCompositor(context, surface));
    if (!compositor->setUp()) {
        if (reason) *reason = "the compositor's GL set-up failed";
        return nullptr;
    }
    return compositor;
}

std::unique_ptr<UIGLCompositor> UIGLCompositor::createOffscreen(int width, int height, std::string* reason) {
    EGLContext context = compositorCreateContext(reason);
    if (context == EGL_NO_CONTEXT) return nullptr;
    std::unique_ptr<UIGLCompositor> compositor(new UIGLCompositor(context, EGL_NO_SURFACE));
    compositor->offscreenWidth_ = std::max(1, width);
    compositor->offscreenHeight_ = std::max(1, height);
    if (!compositor->setUp()) {
        if (reason) *reason = "the compositor's GL set-up failed";
        return nullptr;
    }
    return compositor;
}

UIGLCompositor::~UIGLCompositor() {
    EGLDisplay display = eglSharedDisplay().display;
    {
        CompositorCurrentScope scope;
        if (makeCurrent()) {
            for (auto& [layer, texture] : layerTextures_) releaseLayerTexture(texture);
            glDeleteTextures(1, &pictureTexture_);
            glDeleteProgram(program_);
            glDeleteFramebuffers(1, &offscreenFramebuffer_);
            glDeleteRenderbuffers(1, &offscreenRenderbuffer_);
        }
    }
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display, surface_);
    eglDestroyContext(display, context_);
}

bool UIGLCompositor::makeCurrent() {
    return eglMakeCurrent(eglSharedDisplay().display, surface_, surface_, context_) == EGL_TRUE;
}

bool UIGLCompositor::setUp() {
    if (createImage_ == nullptr || destroyImage_ == nullptr || imageTargetTexture_ == nullptr) return false;
    CompositorCurrentScope scope;
    if (!makeCurrent()) return false;
    // A window follows its own size; no frame waits for the screen's refresh on the main thread.
    if (surface_ != EGL_NO_SURFACE) eglSwapInterval(eglSharedDisplay().display, 0);
    GLuint vertex = compositorShader(GL_VERTEX_SHADER, kCompositorVertexShader);
    GLuint fragment = compositorShader(GL_FRAGMENT_SHADER, kCompositorFragmentShader);
    if (vertex == 0 || fragment == 0) return false;
    program_ = glCreateProgram();
    glAttachShader(program_, vertex);
    glAttachShader(program_, fragment);
    glBindAttribLocation(program_, 0, "position");
    glBindAttribLocation(program_, 1, "coordinate");
    glLinkProgram(program_);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) return false;
    swizzleUniform_ = glGetUniformLocation(program_, "swizzle");
    opacityUniform_ = glGetUniformLocation(program_, "opacity");
    targetSizeUniform_ = glGetUniformLocation(program_, "targetSize");
    glGenTextures(1, &pictureTexture_);
    if (surface_ == EGL_NO_SURFACE) {
        glGenRenderbuffers(1, &offscreenRenderbuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, offscreenRenderbuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, offscreenWidth_, offscreenHeight_);
        glGenFramebuffers(1, &offscreenFramebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, offscreenFramebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, offscreenRenderbuffer_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    }
    setUp_ = true;
    return true;
}

void UIGLCompositor::uploadPicture(cairo_surface_t* picture, const CGRect& damage) {
    cairo_surface_flush(picture);
    const int width = cairo_image_surface_get_width(picture);
    const int height = cairo_image_surface_get_height(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    const std::uint8_t* pixels = cairo_image_surface_get_data(picture);
    glBindTexture(GL_TEXTURE_2D, pictureTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    int first = 0;
    int last = height;
    if (width != pictureWidth_ || height != pictureHeight_) {
        pictureWidth_ = width;
        pictureHeight_ = height;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else if (CGRectIsNull(damage) || CGRectIsEmpty(damage)) {
        return;
    } else {
        first = std::clamp(static_cast<int>(std::floor(CGRectGetMinY(damage))), 0, height);
        last = std::clamp(static_cast<int>(std::ceil(CGRectGetMaxY(damage))), first, height);
    }
    if (last <= first) return;
    // Whole rows: GLES2 uploads no part of a row without the unpack row length.
    if (stride == width * 4) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, width, last - first, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels + static_cast<std::ptrdiff_t>(first) * stride);
    } else {
        for (int y = first; y < last; ++y)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels + static_cast<std::ptrdiff_t>(y) * stride);
    }
    pictureRowsUploaded_ += static_cast<std::uint64_t>(last - first);
}

void UIGLCompositor::releaseLayerTexture(LayerTexture& texture) {
    if (texture.texture != 0) glDeleteTextures(1, &texture.texture);
    if (texture.image != EGL_NO_IMAGE_KHR) destroyImage_(eglSharedDisplay().display, texture.image);
    texture = {};
}

GLuint UIGLCompositor::layerTexture(CAEAGLLayer& layer) {
    const CAEAGLLayerStorage storage = layer.storage();
    LayerTexture& texture = layerTextures_[&layer];
    if (texture.texture != 0 && texture.generation == storage.generation) return texture.texture;
    releaseLayerTexture(texture);
    texture.generation = storage.generation;
    if (storage.context == EGL_NO_CONTEXT || storage.renderbuffer == 0) return 0;
    const EGLint attributes[] = {EGL_IMAGE_PRESERVED_KHR, EGL_TRUE, EGL_NONE};
    texture.image = createImage_(eglSharedDisplay().display, storage.context, EGL_GL_RENDERBUFFER_KHR,
                                 reinterpret_cast<EGLClientBuffer>(static_cast<std::uintptr_t>(storage.renderbuffer)), attributes);
    if (texture.image == EGL_NO_IMAGE_KHR) return 0;
    ++layerImagesMade_;
    glGenTextures(1, &texture.texture);
    glBindTexture(GL_TEXTURE_2D, texture.texture);
    imageTargetTexture_(GL_TEXTURE_2D, texture.image);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture.texture;
}

void UIGLCompositor::drawQuad(const float* positions, const float* coordinates) {
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

bool UIGLCompositor::composite(cairo_surface_t* picture, const CGRect& damage, const std::vector<CARendererGLLayerPlace>& layers,
                               const UIGLCompositorPlacement& placement) {
    if (!setUp_ || picture == nullptr) return false;
    CompositorCurrentScope scope;
    if (!makeCurrent()) return false;
    const int targetWidth = surface_ == EGL_NO_SURFACE ? offscreenWidth_ : placement.targetWidth;
    const int targetHeight = surface_ == EGL_NO_SURFACE ? offscreenHeight_ : placement.targetHeight;
    if (targetWidth <= 0 || targetHeight <= 0) return false;
    uploadPicture(picture, damage);

    glBindFramebuffer(GL_FRAMEBUFFER, offscreenFramebuffer_);
    glViewport(0, 0, targetWidth, targetHeight);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program_);
    glUniform2f(targetSizeUniform_, static_cast<float>(targetWidth), static_cast<float>(targetHeight));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);

    // The video pictures first: GL's first row is the picture's bottom one.
    std::map<const CAEAGLLayer*, bool> shown;
    glUniform1f(swizzleUniform_, 0);
    for (const CARendererGLLayerPlace& place : layers) {
        if (!place.layer) continue;
        shown[place.layer.get()] = true;
        const GLuint texture = layerTexture(*place.layer);
        if (texture == 0) continue;
        float positions[8];
        for (int i = 0; i < 4; ++i) {
            double x = place.corners[i].x, y = place.corners[i].y;
            cairo_matrix_transform_point(&placement.pictureToTarget, &x, &y);
            positions[2 * i] = static_cast<float>(x);
            positions[2 * i + 1] = static_cast<float>(y);
        }
        const float coordinates[8] = {0, 1, 1, 1, 0, 0, 1, 0};
        const CGRect visible = compositorMappedRect(placement.pictureToTarget, place.visible);
        const int x0 = std::clamp(static_cast<int>(std::floor(CGRectGetMinX(visible))), 0, targetWidth);
        const int x1 = std::clamp(static_cast<int>(std::ceil(CGRectGetMaxX(visible))), x0, targetWidth);
        const int y0 = std::clamp(static_cast<int>(std::floor(CGRectGetMinY(visible))), 0, targetHeight);
        const int y1 = std::clamp(static_cast<int>(std::ceil(CGRectGetMaxY(visible))), y0, targetHeight);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, targetHeight - y1, x1 - x0, y1 - y0);
        glUniform1f(opacityUniform_, static_cast<float>(place.opacity));
        glBindTexture(GL_TEXTURE_2D, texture);
        drawQuad(positions, coordinates);
        glDisable(GL_SCISSOR_TEST);
    }
    // Layers no longer shown give their images back.
    for (auto it = layerTextures_.begin(); it != layerTextures_.end();) {
        if (shown.count(it->first) == 0) {
            releaseLayerTexture(it->second);
            it = layerTextures_.erase(it);
        } else {
            ++it;
        }
    }

    // The Cairo-drawn picture over them.
    float positions[8];
    const double xs[4] = {0, static_cast<double>(pictureWidth_), 0, static_cast<double>(pictureWidth_)};
    const double ys[4] = {0, 0, static_cast<double>(pictureHeight_), static_cast<double>(pictureHeight_)};
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_matrix_transform_point(&placement.pictureToTarget, &x, &y);
        positions[2 * i] = static_cast<float>(x);
        positions[2 * i + 1] = static_cast<float>(y);
    }
    const float coordinates[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    glUniform1f(swizzleUniform_, 1);
    glUniform1f(opacityUniform_, 1);
    glBindTexture(GL_TEXTURE_2D, pictureTexture_);
    drawQuad(positions, coordinates);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (surface_ != EGL_NO_SURFACE) return eglSwapBuffers(eglSharedDisplay().display, surface_) == EGL_TRUE;
    glFlush();
    return true;
}

std::vector<std::uint8_t> UIGLCompositor::readTarget() {
    if (surface_ != EGL_NO_SURFACE || !setUp_) return {};
    CompositorCurrentScope scope;
    if (!makeCurrent()) return {};
    glBindFramebuffer(GL_FRAMEBUFFER, offscreenFramebuffer_);
    const std::size_t row = static_cast<std::size_t>(offscreenWidth_) * 4;
    std::vector<std::uint8_t> bottomUp(row * static_cast<std::size_t>(offscreenHeight_));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, offscreenWidth_, offscreenHeight_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown(bottomUp.size());
    for (int y = 0; y < offscreenHeight_; ++y)
        std::memcpy(topDown.data() + static_cast<std::size_t>(y) * row,
                    bottomUp.data() + static_cast<std::size_t>(offscreenHeight_ - 1 - y) * row, row);
    return topDown;
}
