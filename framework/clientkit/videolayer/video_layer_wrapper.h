// The process-wide holder of the video layer: what the platform surface hands each decoded frame
// and frame size to (the client view carries its address as the site window's handle).
#pragma once

#include <memory>

#include "framework/clientkit/videolayer/video_layer.h"
#include "framework/interfaces/video_layer_target.h"

class VideoLayerWrapper final : public QZVideoLayerTarget {
public:
    // Makes the layer.
    void initLayer();
    std::shared_ptr<VideoLayer> getLayer() const { return layer; }
    void display(const uint8_t* pPicture) override;
    void setFrameSize(int width, int height) override;

private:
    std::shared_ptr<VideoLayer> layer;
};

// The one wrapper of the process, made with its layer on first use. Main thread.
VideoLayerWrapper* getGlobalVideoLayerWrapper();
