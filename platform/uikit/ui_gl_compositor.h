#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/ca_renderer.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_picture_coverage.h"

class CAEAGLLayer;

// Where the screen's picture lies in the compositor's target: a target pixel is the matrix applied to a
// picture pixel (the target's top row first), and the target's size in pixels.
struct UIGLCompositorPlacement {
    cairo_matrix_t pictureToTarget;
    int targetWidth = 0;
    int targetHeight = 0;
};

// Composites the screen on the GPU: each GL layer's renderbuffer is sampled in place through an EGL
// image (nothing is read back; an opaque layer shown whole at its own size is copied from it as memory
// where GL blits), and the Cairo-drawn picture, cleared where the GL layers go, is a
// texture over them of which only the changed rows are uploaded. Draws into a window surface or,
// offscreen, into a framebuffer of its own. The target keeps its pixels between frames (a window
// surface where EGL preserves its buffer), so a frame draws only the target's damaged area: the rows
// where the picture changed, where a GL layer presented a new picture, and where layers came, went or moved;
// everything when the target, the picture's size or the placement changed. The picture is drawn only
// where it is not transparent. Lives on one thread (the
// main one) and leaves the context that was current there as it was.
class UIGLCompositor {
public:
    // A compositor drawing into the native window; null with the reason when the shared EGL display makes
    // no window surfaces or EGL refuses.
    static std::unique_ptr<UIGLCompositor> createForWindow(EGLNativeWindowType window, std::string* reason);
    // A compositor drawing into a framebuffer of the size; null with the reason without an EGL display.
    static std::unique_ptr<UIGLCompositor> createOffscreen(int width, int height, std::string* reason);
    ~UIGLCompositor();
    UIGLCompositor(const UIGLCompositor&) = delete;
    UIGLCompositor& operator=(const UIGLCompositor&) = delete;

    // Uploads the picture's rows that the damage (in picture pixels) touches, all of them when the picture
    // is new or changed its size, draws the GL layers at their places and the picture over them within
    // the target's damaged area, and shows the result. Answers false when the target cannot be drawn.
    bool composite(cairo_surface_t* picture, const CGRect& damage, const std::vector<CARendererGLLayerPlace>& layers,
                   const UIGLCompositorPlacement& placement);
    // Offscreen: what the target holds, RGBA, top row first; empty for a window.
    std::vector<std::uint8_t> readTarget();
    // Offscreen: copies the target's pixels within the area (target pixels, top row first) into the same
    // place of an image of the target's size: pitch bytes a row, top row first, 4 bytes a pixel in the
    // window's byte order (B, G, R, A). False for a window, or an area outside the target.
    bool readTargetArea(const CGRect& area, std::uint8_t* image, std::size_t pitch);
    // Offscreen: gives the target a new size; the next frame draws all of it. False for a window.
    bool resizeOffscreen(int width, int height);
    int offscreenWidth() const { return offscreenWidth_; }
    int offscreenHeight() const { return offscreenHeight_; }

    // Rows of the picture uploaded so far.
    std::uint64_t pictureRowsUploaded() const { return pictureRowsUploaded_; }
    // EGL images made of GL layers' renderbuffers so far (one a renderbuffer storage).
    std::uint64_t layerImagesMade() const { return layerImagesMade_; }
    // Pictures of opaque layers shown whole at their own size that were copied into the target as memory
    // (a framebuffer blit) instead of drawn, so far.
    std::uint64_t layerCopies() const { return layerCopies_; }
    // The GL layers whose textures are held (those of the last composite).
    std::size_t layerTexturesHeld() const { return layerTextures_.size(); }
    // The target's pixels the last composite drew, top row first; CGRectNull when it drew nothing.
    CGRect lastDrawnArea() const { return lastDrawnArea_; }
    // Whether the target keeps its pixels from one frame to the next, so that frames draw only their damage.
    bool keepsTargetPixels() const { return keepsTargetPixels_; }

private:
    // A layer's renderbuffer as a texture; the owner tells a new layer at a freed one's address apart.
    struct LayerTexture {
        std::weak_ptr<const CAEAGLLayer> owner;
        std::uint64_t generation = 0;
        EGLImageKHR image = EGL_NO_IMAGE_KHR;
        GLuint texture = 0;
        // The texture as a framebuffer to blit from, made on its first copy; whether GL can read it.
        GLuint framebuffer = 0;
        bool readable = false;
    };
    // A GL layer as the last composite drew it: where (target pixels) and which of its presents. Held
    // weakly, so that a new layer at a freed one's address is not taken for it.
    struct LayerDrawn {
        std::weak_ptr<const CAEAGLLayer> layer;
        CGRect area = CGRectNull;
        CGPoint corners[4];
        double opacity = 1;
        std::uint64_t presents = 0;
        std::uint64_t generation = 0;
    };
    UIGLCompositor(EGLContext context, EGLSurface surface);
    bool makeCurrent();
    bool setUp();
    // Gives the offscreen target storage of its size.
    bool allocateOffscreen();
    // Answers whether the whole picture was uploaded (new or of a new size).
    bool uploadPicture(cairo_surface_t* picture, const CGRect& damage);
    CGRect targetDamage(const CGRect& pictureDamage, const std::vector<LayerDrawn>& drawn,
                        const UIGLCompositorPlacement& placement) const;
    GLuint layerTexture(const std::shared_ptr<CAEAGLLayer>& layer);
    void releaseLayerTexture(LayerTexture& texture);
    // Blits the layer's picture within the clip (target pixels) into the target; false when GL cannot.
    bool copyLayer(LayerTexture& texture, const LayerDrawn& layer, const CGRect& clip, int targetHeight);
    void drawQuad(const float* positions, const float* coordinates);
    void drawPicture(const CGRect& area, const UIGLCompositorPlacement& placement);

    EGLContext context_;
    EGLSurface surface_;
    bool setUp_ = false;
    // Whether the context has framebuffer blits (GLES 3).
    bool blitsLayers_ = false;
    GLuint program_ = 0;
    GLuint copyProgram_ = 0;
    GLint copyTargetSizeUniform_ = -1;
    GLint swizzleUniform_ = -1;
    GLint opacityUniform_ = -1;
    GLint targetSizeUniform_ = -1;
    GLuint pictureTexture_ = 0;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    UIPictureCoverage pictureCoverage_;
    int offscreenWidth_ = 0;
    int offscreenHeight_ = 0;
    GLuint offscreenFramebuffer_ = 0;
    GLuint offscreenTexture_ = 0;
    GLuint offscreenRenderbuffer_ = 0;
    // Rows read back from the target, bottom row first, before they are turned over into an image.
    std::vector<std::uint8_t> readRows_;
    std::map<const CAEAGLLayer*, LayerTexture> layerTextures_;
    std::vector<LayerDrawn> layersDrawn_;
    // Whether the target holds the last frame, and of which size and placement.
    bool targetHeld_ = false;
    bool keepsTargetPixels_ = true;
    int heldWidth_ = 0;
    int heldHeight_ = 0;
    cairo_matrix_t heldPlacement_{};
    CGRect lastDrawnArea_ = CGRectNull;
    std::uint64_t pictureRowsUploaded_ = 0;
    std::uint64_t layerImagesMade_ = 0;
    std::uint64_t layerCopies_ = 0;
    PFNEGLCREATEIMAGEKHRPROC createImage_ = nullptr;
    PFNEGLDESTROYIMAGEKHRPROC destroyImage_ = nullptr;
    PFNGLEGLIMAGETARGETTEXTURE2DOESPROC imageTargetTexture_ = nullptr;
};
