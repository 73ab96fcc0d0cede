#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/avfoundation/av_picture_turn.h"
#include "platform/avfoundation/av_queue_player.h"
#include "platform/avfoundation/cv_pixel_buffer.h"
#include "platform/graphics/egl_context.h"
#include "platform/graphics/egl_gl_extensions.h"
#include "platform/graphics/gl_layer.h"

// How a layer fits the picture into its bounds.
inline const char* const AVLayerVideoGravityResize = "AVLayerVideoGravityResize";
inline const char* const AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
inline const char* const AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";

// The layer that shows a player's pictures: the picture due now of its player's current item, drawn by
// its own GLES2 context into a renderbuffer of the layer's bounds (remade at every layout) and placed by
// the video gravity, black around it. Each new picture of the player is drawn once on the main thread and
// presented, which has the window composite it. Where the driver lets the renderbuffer share its storage
// with a BGRA texture, an unturned picture of exactly the renderbuffer's size that the gravity places over all of it
// is uploaded into that storage and nothing is drawn. At every layout the layer tells its player its pixel size,
// so that pictures are converted no larger than needed to cover it. The BGRA rows are uploaded as they stand, padding and all,
// and only the picture's columns are sampled. Pictures are shown turned as the preferred transform of their item's
// first video track says (quarter turns and mirrors). Without a GL context it draws nothing.
class AVPlayerLayer : public CAEAGLLayer {
public:
    static std::shared_ptr<AVPlayerLayer> playerLayerWithPlayer(const AVQueuePlayerPtr& player);
    AVPlayerLayer();
    ~AVPlayerLayer() override;

    const AVQueuePlayerPtr& player() const { return player_; }
    void setPlayer(const AVQueuePlayerPtr& player);
    const std::string& videoGravity() const { return videoGravity_; }
    void setVideoGravity(const std::string& gravity);
    // The picture shown now; none without a player or before its first picture.
    CVPixelBufferRef displayedPixelBuffer() const { return player_ ? player_->currentPixelBuffer() : nullptr; }
    // The picture the last draw showed; none when it showed black.
    const CVPixelBufferRef& drawnPixelBuffer() const { return drawn_; }
    // The pixel rectangle of the renderbuffer (origin bottom left, as GL's) the picture covers; empty before one.
    const std::array<GLint, 4>& pictureViewport() const { return viewport_; }

    void layoutSublayers() override;
    // Main thread: draws the player's current picture and presents it (black without one).
    void drawCurrentPicture() { drawPicture(displayedPixelBuffer()); }
    // Main thread: draws the picture and presents it (black without one).
    void drawPicture(const CVPixelBufferRef& picture);

private:
    void observePlayer();
    void scheduleDraw();
    void createFramebuffer();
    void destroyFramebuffer();
    // Takes the turn of the player's current item when the item changed.
    void noteCurrentItem();
    void tellLargestPictureSize();
    void placePicture(std::size_t width, std::size_t height);
    void placeShownPicture(const CVPixelBuffer& picture);
    void uploadIntoScreen(const CVPixelBuffer& picture);
    // Draws the picture with the program at the viewport.
    void drawWithProgram(const CVPixelBuffer& picture);

    AVQueuePlayerPtr player_;
    int observerToken_ = 0;
    std::string videoGravity_ = AVLayerVideoGravityResizeAspect;
    EAGLContextPtr context_;
    GLuint program_ = 0;
    GLint columnsUniform_ = -1;
    GLint lastColumnUniform_ = -1;
    GLuint texture_ = 0;
    GLTextureStorage storage_;
    GLuint framebuffer_ = 0;
    GLuint renderbuffer_ = 0;
    // The texture whose storage the renderbuffer shares (its first row at the bottom); 0 where the driver
    // offers no such sharing.
    GLuint screenTexture_ = 0;
    std::array<GLint, 4> viewport_{};
    std::weak_ptr<AVPlayerItem> turnedItem_;
    AVPictureTurn turn_;
    CVPixelBufferRef drawn_;
    std::shared_ptr<std::atomic<bool>> drawPending_ = std::make_shared<std::atomic<bool>>(false);
};

using AVPlayerLayerPtr = std::shared_ptr<AVPlayerLayer>;
