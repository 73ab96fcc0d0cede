#pragma once

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/graphics/ca_layer.h"

class EAGLContext;

// A picture read back from a GL layer: RGBA bytes, 4 a pixel, top row first.
struct GLLayerPicture {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> rgba;
    // The 4 bytes of the pixel at (x, y); null outside the picture.
    const std::uint8_t* pixelAt(std::size_t x, std::size_t y) const;
};

// The renderbuffer a GL layer shows, for a compositor that samples it through an EGL image. The
// generation changes whenever the layer gets new storage.
struct CAEAGLLayerStorage {
    EGLContext context = EGL_NO_CONTEXT;
    GLuint renderbuffer = 0;
    std::size_t width = 0;
    std::size_t height = 0;
    std::uint64_t generation = 0;
};

// A layer whose content is a GL renderbuffer: a context gives the renderbuffer storage of the layer's
// bounds (EAGLContext::renderbufferStorage) and presents it (EAGLContext::presentRenderbuffer). Reading
// pixels back costs a GPU round trip, so a layer keeps a copy of what was presented only when asked to.
class CAEAGLLayer : public CALayer {
public:
    CAEAGLLayer() = default;
    ~CAEAGLLayer() override;

    // The pixel size of the attached renderbuffer's storage; 0 by 0 when none is attached.
    std::size_t drawableWidth() const { return drawableWidth_; }
    std::size_t drawableHeight() const { return drawableHeight_; }

    // How many times a renderbuffer was presented on this layer; any thread. Composited on the GPU, a
    // present counts once its drawing is done.
    std::uint64_t presentCount() const { return presentCount_; }
    // When on, every present reads the renderbuffer back into presentedPicture().
    void setKeepsPresentedPicture(bool keeps) { keepsPresentedPicture_ = keeps; }
    bool keepsPresentedPicture() const { return keepsPresentedPicture_; }
    // The picture of the last present while keeping was on; empty before. The reference is for the
    // presenting thread; others take a copy.
    const GLLayerPicture& presentedPicture() const { return presentedPicture_; }
    GLLayerPicture copyPresentedPicture() const {
        std::lock_guard lock(pictureMutex_);
        return presentedPicture_;
    }

    // When on, a compositor samples the renderbuffer itself: a present waits for the drawing to finish
    // and tells the present observer instead of marking the layer changed (its Cairo picture stays).
    void setCompositedOnGPU(bool composited) { compositedOnGPU_ = composited; }
    bool isCompositedOnGPU() const { return compositedOnGPU_; }
    // The attached renderbuffer; any thread.
    CAEAGLLayerStorage storage() const {
        std::lock_guard lock(pictureMutex_);
        return storage_;
    }

private:
    friend class EAGLContext;
    // Called by the context (current on this thread) that attaches, detaches and presents.
    void attach(EAGLContext* context, GLuint renderbuffer, std::size_t width, std::size_t height);
    void detach();
    void didPresent(GLuint renderbuffer);

    EAGLContext* context_ = nullptr;
    GLuint renderbuffer_ = 0;
    std::size_t drawableWidth_ = 0;
    std::size_t drawableHeight_ = 0;
    std::atomic<std::uint64_t> presentCount_ = 0;
    std::atomic<bool> keepsPresentedPicture_ = false;
    std::atomic<bool> compositedOnGPU_ = false;
    mutable std::mutex pictureMutex_;
    GLLayerPicture presentedPicture_;
    CAEAGLLayerStorage storage_;
};

// Called on the main thread after a present of a layer composited on the GPU: a display schedules its
// next frame. One observer at a time; an empty function removes it.
void CAEAGLLayerSetPresentObserver(std::function<void(CAEAGLLayer& layer)> observer);
