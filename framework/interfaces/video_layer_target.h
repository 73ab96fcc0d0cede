// What the platform surface hands its overlay to: the app's video layer, placed by the client
// kit as the native handle of the site's window record. The layer shows I420 pictures of the
// frame size it was given and copies each picture before display returns.
#pragma once

#include <cstdint>

class QZVideoLayerTarget {
public:
    virtual ~QZVideoLayerTarget() = default;
    virtual void setFrameSize(int width, int height) = 0;
    virtual void display(const uint8_t* pPicture) = 0;
};
