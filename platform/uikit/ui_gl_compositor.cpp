/*
 * Composes frames from EAGL layers' pictures with a Cairo-drawn picture blended over them, into a
 * window's EGL surface or an offscreen framebuffer. The two factory functions create a context and
 * pass it through setUp, without which composite refuses to draw. A frame uploads the picture's
 * changed rows, works out where each layer lands, compares that with what the previous frame
 * recorded, and redraws only the differing area when the target still holds its pixels. The
 * layers' renderbuffers are reached through EGL images, whose textures are cached until the layer
 * leaves the frame or its storage generation changes. The functions that issue GL calls make the
 * compositor's context current for their scope and then put back the caller's.
 */
#include "platform/uikit/ui_gl_compositor.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/graphics/egl_display.h"
#include "platform/graphics/egl_gl_extensions.h"
#include "platform/graphics/gl_layer.h"
#include "platform/graphics/gl_program.h"

namespace {

// Positions arrive in target pixels with the origin at the top left, while GL's clip space runs
// from -1 to 1 with y upwards, hence the subtraction for y. In a 200 by 100 target, position (50,
// 25) becomes (-0.5, 0.5).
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

// An opaque layer's picture shown at its own size and fully: its texels' colours as they stand, opaque,
// drawn without blending, the least work a software renderer can do for a pixel.
constexpr const char* kCompositorCopyFragmentShader = R"(
precision mediump float;
varying vec2 texel;
uniform sampler2D picture;
void main() {
    gl_FragColor = vec4(texture2D(picture, texel).rgb, 1.0);
}
)";

// Makes the compositor's context current for the scope and restores what was current before.
class CompositorCurrentScope {
public:
    // The members are read before makeCurrent runs, so the scope has to be constructed first;
    // built afterwards it would record the compositor's own context and restore that.
    CompositorCurrentScope()
        : display_(eglGetCurrentDisplay()), draw_(eglGetCurrentSurface(EGL_DRAW)), read_(eglGetCurrentSurface(EGL_READ)),
          context_(eglGetCurrentContext()) {}
    ~CompositorCurrentScope() {
        // With no context current beforehand, eglGetCurrentDisplay gave EGL_NO_DISPLAY, which
        // cannot be passed back, so the release goes through the shared display instead.
        if (context_ != EGL_NO_CONTEXT) eglMakeCurrent(display_, draw_, read_, context_);
        else eglMakeCurrent(eglSharedDisplay().display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    // A copy would restore the saved context a second time, at the end of its own life.
    CompositorCurrentScope(const CompositorCurrentScope&) = delete;
    CompositorCurrentScope& operator=(const CompositorCurrentScope&) = delete;

private:
    EGLDisplay display_;
    EGLSurface draw_;
    EGLSurface read_;
    EGLContext context_;
};

// Whether the space-separated list names the extension.
bool compositorListHas(const char* list, const char* extension) {
    // Both eglQueryString and glGetString return null on failure, which counts here as the
    // extension being absent.
    if (list == nullptr) return false;
    const std::size_t length = std::strlen(extension);
    // A plain substring search would accept a longer name that merely contains this one, so a hit
    // must start the list or follow a space, and must end at a space or at the terminator. Looking
    // for EGL_KHR_image in "EGL_KHR_image_base EGL_KHR_image" rejects the first hit, which an
    // underscore follows, and accepts the second.
    for (const char* at = std::strstr(list, extension); at != nullptr; at = std::strstr(at + 1, extension))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
    return false;
}

bool compositorDisplayHas(const char* extension) {
    return compositorListHas(eglQueryString(eglSharedDisplay().display, EGL_EXTENSIONS), extension);
}

// With the compositor's context current.
bool compositorContextHas(const char* extension) {
    return compositorListHas(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), extension);
}

// Returns EGL_NO_CONTEXT on failure, with the cause in reason when the caller passed one. The
// context is not made current here.
EGLContext compositorCreateContext(std::string* reason) {
    const EGLSharedDisplay& shared = eglSharedDisplay();
    if (shared.display == EGL_NO_DISPLAY) {
        if (reason) *reason = shared.error;
        return EGL_NO_CONTEXT;
    }
    // Layer pictures live in renderbuffers of other contexts, and layerTexture reaches them by
    // wrapping the renderbuffer in an EGL image. Without both extensions no layer could be shown,
    // so creation stops before any context exists.
    if (!compositorDisplayHas("EGL_KHR_gl_renderbuffer_image") || !compositorDisplayHas("EGL_KHR_image_base")) {
        if (reason) *reason = "EGL cannot make images of renderbuffers";
        return EGL_NO_CONTEXT;
    }
    // GLES3 where the driver offers it, for its framebuffer blits; GLES2 serves otherwise.
    for (const EGLint version : {3, 2}) {
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, version, EGL_NONE};
        // No share context is given, so GL names from the layers' contexts mean nothing in this
        // one; only EGL images carry storage across.
        EGLContext context = eglCreateContext(shared.display, shared.config, EGL_NO_CONTEXT, attributes);
        if (context != EGL_NO_CONTEXT) return context;
    }
    if (reason) *reason = "EGL refused a GLES2 context";
    return EGL_NO_CONTEXT;
}

// With the compositor's context current: whether it is GLES 3 or later ("OpenGL ES 3.2 Mesa ...").
bool compositorContextBlits() {
    // A missing string, or one that does not begin with "OpenGL ES" and a number, gives false, and
    // layers are then drawn with the shaders rather than blitted.
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    return version != nullptr && std::sscanf(version, "OpenGL ES %d", &major) == 1 && major >= 3;
}

// The bounding box of a rectangle under the matrix.
CGRect compositorMappedRect(const cairo_matrix_t& matrix, const CGRect& rect) {
    // Index i pairs xs[i] with ys[i]: top left, top right, bottom left, bottom right. All four
    // corners are needed because a rotation or a negative scale can make any of them an extreme.
    double xs[4] = {CGRectGetMinX(rect), CGRectGetMaxX(rect), CGRectGetMinX(rect), CGRectGetMaxX(rect)};
    double ys[4] = {CGRectGetMinY(rect), CGRectGetMinY(rect), CGRectGetMaxY(rect), CGRectGetMaxY(rect)};
    for (int i = 0; i < 4; ++i) cairo_matrix_transform_point(&matrix, &xs[i], &ys[i]);
    const double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
    const double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// A target rectangle rounded out to whole pixels within the target; CGRectNull when empty.
CGRect compositorPixelRect(const CGRect& rect, int targetWidth, int targetHeight) {
    // Tested first because the null rectangle's origin is infinite and has no meaningful pixels to
    // round to.
    if (CGRectIsNull(rect)) return CGRectNull;
    // The near edge is floored and the far edge raised, so a partly touched pixel is included: x
    // from 10.3 to 20.2 gives 10 to 21. Clamping keeps the result inside the target: in one 640
    // wide, 630 to 700 gives 630 to 640. The far edge is clamped from x0 upwards, so the width is
    // never negative.
    const double x0 = std::clamp(std::floor(CGRectGetMinX(rect)), 0.0, static_cast<double>(targetWidth));
    const double x1 = std::clamp(std::ceil(CGRectGetMaxX(rect)), x0, static_cast<double>(targetWidth));
    const double y0 = std::clamp(std::floor(CGRectGetMinY(rect)), 0.0, static_cast<double>(targetHeight));
    const double y1 = std::clamp(std::ceil(CGRectGetMaxY(rect)), y0, static_cast<double>(targetHeight));
    if (x1 <= x0 || y1 <= y0) return CGRectNull;
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// Exact comparison on purpose of correctness: even a tiny change of placement moves every picture
// pixel, and composite then draws the whole target again.
bool compositorSameMatrix(const cairo_matrix_t& a, const cairo_matrix_t& b) {
    return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 && a.y0 == b.y0;
}

// GL's scissor for a target rectangle of whole pixels (top row first): GL counts rows from the bottom.
void compositorScissor(const CGRect& area, int targetHeight) {
    // For a target 600 rows high, an area from row 20 to row 70 gives a GL y of 600 - 70 = 530 and
    // a height of 50. The area must be whole pixels already, since the casts drop any fraction.
    glScissor(static_cast<GLint>(CGRectGetMinX(area)), targetHeight - static_cast<GLint>(CGRectGetMaxY(area)),
              static_cast<GLsizei>(CGRectGetWidth(area)), static_cast<GLsizei>(CGRectGetHeight(area)));
}

// Nearest sampling where each target pixel's centre falls on a texel's centre (the picture neither scaled
// nor moved by part of a pixel): the same pixels as linear filtering, for a quarter of the reads.
void compositorSetFilter(bool exact) {
    // The filter is state of the texture bound at the time, so the caller binds the texture first
    // and sets this again for each draw.
    const GLint filter = exact ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

bool compositorWhole(double value) { return value == std::floor(value); }

// A layer's corners in the target that place its storage upright at its own size on whole pixels.
bool compositorOwnSize(const CGPoint* c, const CAEAGLLayerStorage& storage) {
    // The corners run top left, top right, bottom left, bottom right. A 640 by 480 storage passes
    // with (10, 20), (650, 20), (10, 500), (650, 500); a flip makes a difference negative, and a
    // rotation or a scale breaks one of the other equalities. Both copyLayer and nearest sampling
    // rest on this test.
    return compositorWhole(c[0].x) && compositorWhole(c[0].y) && c[1].y == c[0].y && c[2].x == c[0].x && c[3].x == c[1].x &&
           c[3].y == c[2].y && c[1].x - c[0].x == static_cast<double>(storage.width) &&
           c[2].y - c[0].y == static_cast<double>(storage.height);
}

// The same layer object: the same owner, not merely the same address.
bool compositorSameLayer(const std::weak_ptr<const CAEAGLLayer>& a, const std::weak_ptr<const CAEAGLLayer>& b) {
    // Compares control blocks rather than pointers, so it still works once either layer has been
    // destroyed. A new layer allocated at an old one's address compares as different.
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

// Takes over the context and the surface, which the destructor destroys. The extension entry
// points may come back null; setUp checks them before anything uses them.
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
    // On failure this has already filled in the reason, so it is passed on unchanged.
    EGLContext context = compositorCreateContext(reason);
    if (context == EGL_NO_CONTEXT) return nullptr;
    EGLSurface surface = eglCreateWindowSurface(shared.display, shared.config, window, nullptr);
    if (surface == EGL_NO_SURFACE) {
        if (reason) *reason = "EGL refused a surface for the window";
        // No compositor owns the context yet, so it has to be destroyed by hand here.
        eglDestroyContext(shared.display, context);
        return nullptr;
    }
    // From here the object owns both the context and the surface, so a failed setUp needs no
    // further clean-up: dropping the pointer runs the destructor.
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
    // EGL_NO_SURFACE is what marks a compositor as offscreen throughout the class: it selects the
    // framebuffer in setUp, the target size in composite, and whether reading back is allowed.
    std::unique_ptr<UIGLCompositor> compositor(new UIGLCompositor(context, EGL_NO_SURFACE));
    // A size of zero or less becomes one pixel, since a framebuffer attachment with no area is
    // never complete. Both sizes must be set before setUp, which allocates from them.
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
        // The inner block ends before the surface and context are destroyed, so that the caller's
        // context is current again by then. EGL puts off destroying a context for as long as it is
        // current.
        CompositorCurrentScope scope;
        if (makeCurrent()) {
            // Layer textures go while the context is current, because their framebuffers and
            // textures are names in it. Names still 0, as after a setUp that stopped early, are
            // ignored by the glDelete calls.
            for (auto& [layer, texture] : layerTextures_) releaseLayerTexture(texture);
            glDeleteTextures(1, &pictureTexture_);
            glDeleteProgram(program_);
            glDeleteProgram(copyProgram_);
            glDeleteFramebuffers(1, &offscreenFramebuffer_);
            glDeleteTextures(1, &offscreenTexture_);
            glDeleteRenderbuffers(1, &offscreenRenderbuffer_);
        }
    }
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display, surface_);
    eglDestroyContext(display, context_);
}

bool UIGLCompositor::makeCurrent() {
    // Offscreen, surface_ is EGL_NO_SURFACE, so the context is made current without any surface
    // and drawing goes to the framebuffer object.
    return eglMakeCurrent(eglSharedDisplay().display, surface_, surface_, context_) == EGL_TRUE;
}

// Runs once from the factories. A false return leaves setUp_ unset and the factory drops the
// object; whatever was made up to then is released by the destructor.
bool UIGLCompositor::setUp() {
    if (createImage_ == nullptr || destroyImage_ == nullptr || imageTargetTexture_ == nullptr) return false;
    CompositorCurrentScope scope;
    if (!makeCurrent()) return false;
    // A window follows its own size; no frame waits for the screen's refresh on the main thread. Its
    // buffer is kept across swaps where the config allows, so that frames draw only their damage.
    if (surface_ != EGL_NO_SURFACE) {
        const EGLDisplay display = eglSharedDisplay().display;
        // The interval applies to the surface bound to the current context, so this has to follow
        // makeCurrent.
        eglSwapInterval(display, 0);
        EGLint surfaceTypes = 0;
        EGLint behaviour = 0;
        // The chain stops at the first refusal. The config bit is tested before the attribute is
        // set, because EGL rejects the preserved behaviour on a config without it, and the value
        // is read back so that pixels count as kept only when the surface reports it. When this
        // ends up false, composite draws every window frame whole.
        keepsTargetPixels_ = eglGetConfigAttrib(display, eglSharedDisplay().config, EGL_SURFACE_TYPE, &surfaceTypes) == EGL_TRUE &&
                             (surfaceTypes & EGL_SWAP_BEHAVIOR_PRESERVED_BIT) != 0 &&
                             eglSurfaceAttrib(display, surface_, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED) == EGL_TRUE &&
                             eglQuerySurface(display, surface_, EGL_SWAP_BEHAVIOR, &behaviour) == EGL_TRUE &&
                             behaviour == EGL_BUFFER_PRESERVED;
    }
    // Needs the current context, as glGetString answers only for that one.
    blitsLayers_ = compositorContextBlits();
    program_ = glProgramFromSources(kCompositorVertexShader, kCompositorFragmentShader);
    copyProgram_ = glProgramFromSources(kCompositorVertexShader, kCompositorCopyFragmentShader);
    if (program_ == 0 || copyProgram_ == 0) return false;
    // Uniform locations belong to one linked program, so targetSize is looked up separately in
    // each. The picture samplers are never set and so stay at texture unit 0, the unit composite
    // activates.
    swizzleUniform_ = glGetUniformLocation(program_, "swizzle");
    opacityUniform_ = glGetUniformLocation(program_, "opacity");
    targetSizeUniform_ = glGetUniformLocation(program_, "targetSize");
    copyTargetSizeUniform_ = glGetUniformLocation(copyProgram_, "targetSize");
    glGenTextures(1, &pictureTexture_);
    if (surface_ == EGL_NO_SURFACE) {
        glGenFramebuffers(1, &offscreenFramebuffer_);
        if (!allocateOffscreen()) return false;
    }
    setUp_ = true;
    return true;
}

bool UIGLCompositor::allocateOffscreen() {
    glBindFramebuffer(GL_FRAMEBUFFER, offscreenFramebuffer_);
    // In the window's byte order (BGRA) where the driver renders into such a texture, so that layers of
    // that order are drawn into it as into the window; RGBA storage otherwise.
    if (offscreenRenderbuffer_ == 0 && compositorContextHas("GL_EXT_texture_format_BGRA8888")) {
        if (offscreenTexture_ == 0) glGenTextures(1, &offscreenTexture_);
        glBindTexture(GL_TEXTURE_2D, offscreenTexture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, offscreenWidth_, offscreenHeight_, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, offscreenTexture_, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        if (offscreenRenderbuffer_ == 0) glGenRenderbuffers(1, &offscreenRenderbuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, offscreenRenderbuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, offscreenWidth_, offscreenHeight_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, offscreenRenderbuffer_);
    }
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool UIGLCompositor::resizeOffscreen(int width, int height) {
    if (surface_ != EGL_NO_SURFACE || !setUp_) return false;
    CompositorCurrentScope scope;
    if (!makeCurrent()) return false;
    offscreenWidth_ = std::max(1, width);
    offscreenHeight_ = std::max(1, height);
    // Nothing drawn earlier may be relied on after a change of size, so the next composite draws
    // the whole target.
    targetHeld_ = false;
    return allocateOffscreen();
}

// Uploads the rows that the damage touches and returns whether that was all of them, which makes
// composite redraw the whole target. It also records the picture's size, which targetDamage and
// drawPicture read, so it runs before both.
bool UIGLCompositor::uploadPicture(cairo_surface_t* picture, const CGRect& damage) {
    // Cairo may still hold drawing back from the image's memory; the flush has to come before the
    // pixels are read.
    cairo_surface_flush(picture);
    const int width = cairo_image_surface_get_width(picture);
    const int height = cairo_image_surface_get_height(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    const std::uint8_t* pixels = cairo_image_surface_get_data(picture);
    glBindTexture(GL_TEXTURE_2D, pictureTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    int first = 0;
    int last = height;
    // A new size needs new texture storage, which starts without contents, so the damage is
    // ignored and all rows from 0 to height are uploaded.
    if (width != pictureWidth_ || height != pictureHeight_) {
        pictureWidth_ = width;
        pictureHeight_ = height;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else if (CGRectIsNull(damage) || CGRectIsEmpty(damage)) {
        return false;
    } else {
        // Damage from y 10.4 to 20.2 uploads rows 10 to 20, with last at 21, exclusive. Damage
        // reaching outside the picture is cut to its rows, which keeps the pointer arithmetic
        // below within the pixels.
        first = std::clamp(static_cast<int>(std::floor(CGRectGetMinY(damage))), 0, height);
        last = std::clamp(static_cast<int>(std::ceil(CGRectGetMaxY(damage))), first, height);
    }
    const bool whole = first == 0 && last == height;
    if (last <= first) return whole;
    // The coverage follows the same rows as the texture, because drawPicture takes its rectangles
    // from it; rows uploaded without this update could be left undrawn.
    pictureCoverage_.update(pixels, width, height, stride, first, last);
    // Whole rows: GLES2 uploads no part of a row without the unpack row length.
    if (stride == width * 4) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, width, last - first, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels + static_cast<std::ptrdiff_t>(first) * stride);
    } else {
        // Rows with padding between them go up one at a time, each from its own start, so the
        // padding never reaches the texture.
        for (int y = first; y < last; ++y)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels + static_cast<std::ptrdiff_t>(y) * stride);
    }
    pictureRowsUploaded_ += static_cast<std::uint64_t>(last - first);
    return whole;
}

// Gives the target area that differs from the last frame, not yet rounded or clipped, and null
// when nothing changed. layersDrawn_ must still describe the previous frame when this runs.
CGRect UIGLCompositor::targetDamage(const CGRect& pictureDamage, const std::vector<LayerDrawn>& drawn,
                                    const UIGLCompositorPlacement& placement) const {
    CGRect damage = CGRectNull;
    if (!CGRectIsNull(pictureDamage) && !CGRectIsEmpty(pictureDamage)) {
        // Linear filtering spreads a changed picture pixel over the target pixels that sample it.
        const cairo_matrix_t& m = placement.pictureToTarget;
        // At a scale of 1 this is ceil(1) + 1 = 2 target pixels on each side, at 1.5 it is 3. The
        // negative inset below grows the rectangle by that much.
        const double spread = std::ceil(std::max({std::fabs(m.xx), std::fabs(m.xy), std::fabs(m.yx), std::fabs(m.yy)})) + 1;
        // The picture's rows are uploaded whole, so whole rows are drawn again.
        const CGRect rows = CGRectMake(0, CGRectGetMinY(pictureDamage), pictureWidth_, CGRectGetHeight(pictureDamage));
        damage = CGRectInset(compositorMappedRect(m, rows), -spread, -spread);
    }
    bool sameLayers = drawn.size() == layersDrawn_.size();
    // Layers are compared position by position, so the same layers in another order count as
    // changed: which one lies on top may differ.
    for (std::size_t i = 0; sameLayers && i < drawn.size(); ++i) sameLayers = compositorSameLayer(drawn[i].layer, layersDrawn_[i].layer);
    if (!sameLayers) {
        // Layers came, went or changed their order: where any of them is or was.
        for (const LayerDrawn& layer : layersDrawn_) damage = CGRectUnion(damage, layer.area);
        for (const LayerDrawn& layer : drawn) damage = CGRectUnion(damage, layer.area);
        return damage;
    }
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const LayerDrawn& now = drawn[i];
        const LayerDrawn& before = layersDrawn_[i];
        bool moved = now.opacity != before.opacity || !(now.area == before.area);
        for (int corner = 0; corner < 4 && !moved; ++corner) moved = !(now.corners[corner] == before.corners[corner]);
        // A layer that moved or changed its opacity uncovers its old place and covers a new one,
        // so both are drawn again. One that stayed put with a new present or new storage needs
        // only its own area.
        if (moved) damage = CGRectUnion(damage, CGRectUnion(before.area, now.area));
        else if (now.presents != before.presents || now.generation != before.generation) damage = CGRectUnion(damage, now.area);
    }
    return damage;
}

// Needs the compositor's context current. Resetting the entry at the end makes a second release
// harmless and makes layerTexture build it afresh.
void UIGLCompositor::releaseLayerTexture(LayerTexture& texture) {
    if (texture.framebuffer != 0) glDeleteFramebuffers(1, &texture.framebuffer);
    if (texture.texture != 0) glDeleteTextures(1, &texture.texture);
    if (texture.image != EGL_NO_IMAGE_KHR) destroyImage_(eglSharedDisplay().display, texture.image);
    texture = {};
}

// Returns the texture that shows the layer's renderbuffer, or 0 when there is none, in which case
// composite skips the layer. The texture refers to the renderbuffer's own storage through the EGL
// image, so no pixels are copied.
GLuint UIGLCompositor::layerTexture(const std::shared_ptr<CAEAGLLayer>& layer) {
    const CAEAGLLayerStorage storage = layer->storage();
    // The map is keyed by address, and an address can be reused by a later layer, so the entry
    // also keeps the owner and is used again only when owner and generation both match.
    LayerTexture& texture = layerTextures_[layer.get()];
    const std::weak_ptr<const CAEAGLLayer> owner = layer;
    if (texture.texture != 0 && texture.generation == storage.generation && compositorSameLayer(texture.owner, owner))
        return texture.texture;
    releaseLayerTexture(texture);
    texture.owner = owner;
    texture.generation = storage.generation;
    // The entry stays in the map with texture 0, which fails the test above, so the next frame
    // that draws the layer tries again.
    if (storage.context == EGL_NO_CONTEXT || storage.renderbuffer == 0) return 0;
    // Preserved asks EGL to keep the renderbuffer's contents when the image is made; without it
    // they may become undefined.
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

// Blits the clipped part of an opaque layer into the target and returns false when the caller must
// draw it with the shader instead. The corners must have passed compositorOwnSize, which makes the
// casts to integers exact, and the target must be bound as the draw framebuffer.
bool UIGLCompositor::copyLayer(LayerTexture& texture, const LayerDrawn& layer, const CGRect& clip, int targetHeight) {
    if (!blitsLayers_ || texture.texture == 0) return false;
    if (texture.framebuffer == 0) {
        glGenFramebuffers(1, &texture.framebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, texture.framebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.texture, 0);
        // Completeness is checked once, when the framebuffer is made, and remembered with the
        // texture. If the driver cannot read from it, later frames go straight to the shader.
        texture.readable = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, texture.framebuffer);
    }
    if (texture.readable) {
        // The layer's storage and the target both count their rows from the bottom, so the rows go across
        // in the order they are stored: no flip and no scaling, which a software renderer copies as memory
        // where the two have one byte order. The rectangles keep the blit within the damage, so the
        // scissor is off for it.
        const auto originX = static_cast<GLint>(layer.corners[0].x), originY = static_cast<GLint>(layer.corners[0].y);
        const auto storageHeight = static_cast<GLint>(layer.corners[2].y) - originY;
        const auto x0 = static_cast<GLint>(CGRectGetMinX(clip)), x1 = static_cast<GLint>(CGRectGetMaxX(clip));
        const auto y0 = static_cast<GLint>(CGRectGetMinY(clip)), y1 = static_cast<GLint>(CGRectGetMaxY(clip));
        glDisable(GL_SCISSOR_TEST);
        // With a target 600 high and a 100 by 50 layer at (10, 20), a clip from row 30 to row 40
        // reads storage rows 50 - 20 = 30 to 50 - 10 = 40 and writes target rows 560 to 570. Both
        // spans are 10 rows, so nothing is scaled.
        glBlitFramebuffer(x0 - originX, storageHeight - (y1 - originY), x1 - originX, storageHeight - (y0 - originY), x0,
                          targetHeight - y1, x1, targetHeight - y0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glEnable(GL_SCISSOR_TEST);
        ++layerCopies_;
    }
    // Puts the target back as the read framebuffer on both outcomes, so that the layer's
    // framebuffer does not stay bound past this call.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, offscreenFramebuffer_);
    return texture.readable;
}

// Four corners in strip order: top left, top right, bottom left, bottom right. The pointers refer
// to the caller's arrays, not to a buffer object, so those must live until the draw call returns.
// The shaders' two attributes have to sit at locations 0 and 1.
void UIGLCompositor::drawQuad(const float* positions, const float* coordinates) {
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void UIGLCompositor::drawPicture(const CGRect& area, const UIGLCompositorPlacement& placement) {
    cairo_matrix_t targetToPicture = placement.pictureToTarget;
    // A placement that squashes the picture to a line or a point has no inverse and shows nothing,
    // so there is nothing to draw.
    if (cairo_matrix_invert(&targetToPicture) != CAIRO_STATUS_SUCCESS) return;
    glUniform1f(swizzleUniform_, 1);
    glUniform1f(opacityUniform_, 1);
    glBindTexture(GL_TEXTURE_2D, pictureTexture_);
    const cairo_matrix_t& m = placement.pictureToTarget;
    compositorSetFilter(m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && compositorWhole(m.x0) && compositorWhole(m.y0));
    const double width = pictureWidth_, height = pictureHeight_;
    // The damage is mapped back into picture pixels because the coverage is kept in those. Each
    // rectangle it returns becomes one quad, and the scissor set by the caller trims what reaches
    // past the damage.
    for (const CGRect& rect : pictureCoverage_.drawnRects(compositorMappedRect(targetToPicture, area))) {
        const double xs[4] = {CGRectGetMinX(rect), CGRectGetMaxX(rect), CGRectGetMinX(rect), CGRectGetMaxX(rect)};
        const double ys[4] = {CGRectGetMinY(rect), CGRectGetMinY(rect), CGRectGetMaxY(rect), CGRectGetMaxY(rect)};
        float positions[8];
        float coordinates[8];
        for (int i = 0; i < 4; ++i) {
            double x = xs[i], y = ys[i];
            // Taken before the transform, which overwrites x and y. In a 200 by 100 picture, the
            // point (50, 25) gives coordinates (0.25, 0.25), and a placement that doubles the size
            // then puts it at (100, 50). Picture row 0 was uploaded as texture row 0, so there is
            // no flip as there is for layers.
            coordinates[2 * i] = static_cast<float>(x / width);
            coordinates[2 * i + 1] = static_cast<float>(y / height);
            cairo_matrix_transform_point(&placement.pictureToTarget, &x, &y);
            positions[2 * i] = static_cast<float>(x);
            positions[2 * i + 1] = static_cast<float>(y);
        }
        drawQuad(positions, coordinates);
    }
}

bool UIGLCompositor::composite(cairo_surface_t* picture, const CGRect& damage, const std::vector<CARendererGLLayerPlace>& layers,
                               const UIGLCompositorPlacement& placement) {
    if (!setUp_ || picture == nullptr) return false;
    CompositorCurrentScope scope;
    if (!makeCurrent()) return false;
    // Offscreen, the framebuffer's own size counts and the one in the placement is ignored.
    const int targetWidth = surface_ == EGL_NO_SURFACE ? offscreenWidth_ : placement.targetWidth;
    const int targetHeight = surface_ == EGL_NO_SURFACE ? offscreenHeight_ : placement.targetHeight;
    if (targetWidth <= 0 || targetHeight <= 0) return false;
    const bool wholePicture = uploadPicture(picture, damage);

    // Where each layer's picture goes, as its presents stand now: a present while this frame draws
    // counts for the next one.
    std::vector<LayerDrawn> drawn;
    std::vector<CARendererGLLayerPlace> places;
    for (const CARendererGLLayerPlace& place : layers) {
        // Null layers are left out, so indices into layers no longer fit. drawn and places grow
        // together instead, and index i means the same layer in both from here on.
        if (!place.layer) continue;
        LayerDrawn layer;
        layer.layer = place.layer;
        layer.presents = place.layer->presentCount();
        layer.generation = place.layer->storage().generation;
        layer.opacity = place.opacity;
        double xs[4], ys[4];
        for (int i = 0; i < 4; ++i) {
            xs[i] = place.corners[i].x;
            ys[i] = place.corners[i].y;
            cairo_matrix_transform_point(&placement.pictureToTarget, &xs[i], &ys[i]);
            layer.corners[i] = {xs[i], ys[i]};
        }
        const double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
        const double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
        const CGRect quad = CGRectMake(x0, y0, x1 - x0, y1 - y0);
        const CGRect visible = compositorMappedRect(placement.pictureToTarget, place.visible);
        // A layer outside the target or wholly clipped gets a null area but stays in the list, so
        // its coming into view later is seen as a change of area.
        layer.area = compositorPixelRect(CGRectIntersection(quad, visible), targetWidth, targetHeight);
        drawn.push_back(layer);
        places.push_back(place);
    }

    // A partial redraw is right only over a target that still shows the last frame under the same
    // size and placement. If any of these conditions fails, the full target is drawn.
    const bool whole = !targetHeld_ || !keepsTargetPixels_ || wholePicture || targetWidth != heldWidth_ ||
                       targetHeight != heldHeight_ || !compositorSameMatrix(placement.pictureToTarget, heldPlacement_);
    const CGRect area = whole ? CGRectMake(0, 0, targetWidth, targetHeight)
                              : compositorPixelRect(targetDamage(damage, drawn, placement), targetWidth, targetHeight);
    // Layers no longer shown give their images back.
    for (auto it = layerTextures_.begin(); it != layerTextures_.end();) {
        const bool shownNow = std::any_of(drawn.begin(), drawn.end(), [&](const LayerDrawn& layer) {
            return compositorSameLayer(layer.layer, it->second.owner);
        });
        if (!shownNow) {
            releaseLayerTexture(it->second);
            it = layerTextures_.erase(it);
        } else {
            ++it;
        }
    }
    // The new list replaces the old one only after targetDamage has compared the two; moved any
    // earlier, the comparison would find no change.
    layersDrawn_ = std::move(drawn);
    targetHeld_ = true;
    heldWidth_ = targetWidth;
    heldHeight_ = targetHeight;
    heldPlacement_ = placement.pictureToTarget;
    lastDrawnArea_ = area;
    // Nothing changed, so the target already shows this frame: there is no drawing and, for a
    // window, no swap.
    if (CGRectIsNull(area)) return true;

    // Each layer's texture, whether it stands at its own size, and whether it is drawn as a plain copy of
    // its texels: an opaque layer shown whole at its own size.
    std::vector<GLuint> textures(places.size(), 0);
    std::vector<bool> ownSize(places.size(), false);
    std::vector<bool> copied(places.size(), false);
    bool covered = false;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const LayerDrawn& layer = layersDrawn_[i];
        const CGRect clip = CGRectIntersection(layer.area, area);
        // Layers that miss the damage keep texture 0, which the drawing loop skips, so no image is
        // made for them.
        if (CGRectIsNull(clip) || CGRectIsEmpty(clip)) continue;
        textures[i] = layerTexture(places[i].layer);
        ownSize[i] = compositorOwnSize(layer.corners, places[i].layer->storage());
        copied[i] = textures[i] != 0 && layer.opacity == 1 && places[i].layer->isOpaque() && ownSize[i];
        // Only a plain copy can stand in for the clear. A translucent or scaled layer lets what
        // lies beneath show through or is blended at its edges, and would mix with old pixels.
        covered = covered || (copied[i] && CGRectContainsRect(layer.area, area));
    }

    glBindFramebuffer(GL_FRAMEBUFFER, offscreenFramebuffer_);
    glViewport(0, 0, targetWidth, targetHeight);
    glEnable(GL_SCISSOR_TEST);
    compositorScissor(area, targetHeight);
    // An opaque layer over all of the damage leaves nothing of the clear to show.
    if (!covered) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glUseProgram(program_);
    glUniform2f(targetSizeUniform_, static_cast<float>(targetWidth), static_cast<float>(targetHeight));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnable(GL_BLEND);
    // The colours are already multiplied by their alpha, so the source factor is one. The shader
    // scales all four channels by the opacity, which keeps them premultiplied.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);

    // The video pictures first, in their order, each where it meets the damage: GL's first row is the
    // picture's bottom one. An opaque layer shown whole at its own size is copied as memory where GL can.
    glUniform1f(swizzleUniform_, 0);
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (textures[i] == 0) continue;
        const LayerDrawn& layer = layersDrawn_[i];
        const CGRect clip = CGRectIntersection(layer.area, area);
        if (copied[i] && copyLayer(layerTextures_[places[i].layer.get()], layer, clip, targetHeight)) continue;
        float positions[8];
        for (int corner = 0; corner < 4; ++corner) {
            positions[2 * corner] = static_cast<float>(layer.corners[corner].x);
            positions[2 * corner + 1] = static_cast<float>(layer.corners[corner].y);
        }
        // Top corners take texture row 1 and bottom corners row 0, which turns the storage's
        // bottom-up rows upright.
        const float coordinates[8] = {0, 1, 1, 1, 0, 0, 1, 0};
        compositorScissor(clip, targetHeight);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        compositorSetFilter(ownSize[i]);
        // Uniforms go to the program in use, so this has to come before the switch to the copy
        // program. For the same reason program_ is put back after each copied layer, before the
        // next one sets its opacity.
        glUniform1f(opacityUniform_, static_cast<float>(layer.opacity));
        if (copied[i]) {
            glUseProgram(copyProgram_);
            glUniform2f(copyTargetSizeUniform_, static_cast<float>(targetWidth), static_cast<float>(targetHeight));
            glDisable(GL_BLEND);
        }
        drawQuad(positions, coordinates);
        if (copied[i]) {
            glUseProgram(program_);
            glEnable(GL_BLEND);
        }
    }

    // The Cairo-drawn picture over them.
    compositorScissor(area, targetHeight);
    drawPicture(area, placement);
    glDisable(GL_SCISSOR_TEST);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glBindTexture(GL_TEXTURE_2D, 0);
    // A window frame becomes visible only with the swap, whose failure is the result. Offscreen
    // there is nothing to swap, and the flush sends the commands on their way.
    if (surface_ != EGL_NO_SURFACE) return eglSwapBuffers(eglSharedDisplay().display, surface_) == EGL_TRUE;
    glFlush();
    return true;
}

// Writes the area into an image of the entire target, in BGRA with the top row first, at the
// area's own position; bytes outside the area stay as they were. The pitch is the image's bytes
// per row. Returns false for a window compositor or for an area with no pixels in the target.
bool UIGLCompositor::readTargetArea(const CGRect& area, std::uint8_t* image, std::size_t pitch) {
    if (surface_ != EGL_NO_SURFACE || !setUp_ || image == nullptr) return false;
    const CGRect pixels = compositorPixelRect(area, offscreenWidth_, offscreenHeight_);
    if (CGRectIsNull(pixels) || CGRectIsEmpty(pixels)) return false;
    const int x = static_cast<int>(CGRectGetMinX(pixels));
    const int top = static_cast<int>(CGRectGetMinY(pixels));
    const int width = static_cast<int>(CGRectGetWidth(pixels));
    const int height = static_cast<int>(CGRectGetHeight(pixels));
    CompositorCurrentScope scope;
    if (!makeCurrent()) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, offscreenFramebuffer_);
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    readRows_.resize(row * static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL's rows run from the bottom: the area's top row is the target's row height - 1 - top.
    const int bottom = offscreenHeight_ - top - height;
    // With no renderbuffer, the target is the BGRA texture, and the driver can hand its bytes over
    // in that order. Otherwise RGBA is read, the pair GLES accepts for such targets, and each row
    // is converted.
    const bool bgra = offscreenRenderbuffer_ == 0 && compositorContextHas("GL_EXT_read_format_bgra");
    glReadPixels(x, bottom, width, height, bgra ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE, readRows_.data());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = image + static_cast<std::size_t>(top + y) * pitch + static_cast<std::size_t>(x) * 4;
        const std::uint8_t* in = readRows_.data() + static_cast<std::size_t>(height - 1 - y) * row;
        if (bgra) std::memcpy(out, in, row);
        else swapRedAndBlue(in, out, static_cast<std::size_t>(width));
    }
    return true;
}

// Returns the whole offscreen target as tightly packed RGBA, top row first, unlike readTargetArea,
// which delivers BGRA. The result is empty for a window compositor or when the context cannot be
// made current.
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
    // GL delivered the bottom row first, so output row 0 comes from the last row read.
    for (int y = 0; y < offscreenHeight_; ++y)
        std::memcpy(topDown.data() + static_cast<std::size_t>(y) * row,
                    bottomUp.data() + static_cast<std::size_t>(offscreenHeight_ - 1 - y) * row, row);
    return topDown;
}
