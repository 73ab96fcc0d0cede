#pragma once

#include <memory>
#include <string>

#include "platform/avfoundation/av_queue_player.h"
#include "platform/avfoundation/cv_pixel_buffer.h"
#include "platform/graphics/ca_layer.h"

// How a layer fits the picture into its bounds.
inline const char* const AVLayerVideoGravityResize = "AVLayerVideoGravityResize";
inline const char* const AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
inline const char* const AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";

// The layer that shows a player's pictures: the picture due now of its player's current item.
class AVPlayerLayer : public CALayer {
public:
    static std::shared_ptr<AVPlayerLayer> playerLayerWithPlayer(const AVQueuePlayerPtr& player);

    const AVQueuePlayerPtr& player() const { return player_; }
    void setPlayer(const AVQueuePlayerPtr& player) { player_ = player; }
    const std::string& videoGravity() const { return videoGravity_; }
    void setVideoGravity(const std::string& gravity) { videoGravity_ = gravity; }
    // The picture shown now; none without a player or before its first picture.
    CVPixelBufferRef displayedPixelBuffer() const { return player_ ? player_->currentPixelBuffer() : nullptr; }

private:
    AVQueuePlayerPtr player_;
    std::string videoGravity_ = AVLayerVideoGravityResizeAspect;
};

using AVPlayerLayerPtr = std::shared_ptr<AVPlayerLayer>;
