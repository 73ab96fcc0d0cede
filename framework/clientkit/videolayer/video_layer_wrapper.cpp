/*
 * Passes frames and frame sizes on to one VideoLayer, dropping both until initLayer has made it.
 */
#include "framework/clientkit/videolayer/video_layer_wrapper.h"

void VideoLayerWrapper::initLayer()
{
    layer = VideoLayer::init();
}

void VideoLayerWrapper::display(const uint8_t* pPicture)
{
    if (layer)
        layer->setData(pPicture);
}

void VideoLayerWrapper::setFrameSize(int width, int height)
{
    if (layer)
        layer->setFrameWith(width, height);
}

VideoLayerWrapper* getGlobalVideoLayerWrapper()
{
    // Initialised once and not deleted, so the pointer handed out stays valid until the process
    // ends.
    static VideoLayerWrapper* wrapper = [] {
        auto* made = new VideoLayerWrapper;
        made->initLayer();
        return made;
    }();
    return wrapper;
}
