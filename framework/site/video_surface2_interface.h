// The flip video surface: a surface that owns a set of video-memory buffers. A renderer
// borrows a buffer, converts its frame into it and hands it back with the time at which it
// must appear; the surface flips the buffers on its own, reading the playback time through
// the renderer's time line. The buffer fields of a video memory record belong to the surface:
// the renderer passes them through unchanged.
#pragma once

#include <cstdint>

#include "framework/interfaces/site_geometry.h"
#include "framework/runtime/qz_video_timing_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZVideoSurface2 = {0x00000D12, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

// Present modes.
inline constexpr uint32_t kVideoSurface2NewFrame = 0;
inline constexpr uint32_t kVideoSurface2ShowLastFrame = 2;

// One buffer of a video memory record, as the surface describes it to itself.
struct QZVideoBufferFields {
    uint32_t words[9] = {};
};

// What GetVideoMemory lends: the first buffer and further sub-buffers that receive the same
// frame.
struct QZVideoMemory {
    QZVideoBufferFields buffer;
    uint32_t subBufferCount = 0;
    const QZVideoBufferFields* subBuffers = nullptr;
};

// The three planes of a YUV 4:2:0 source picture.
struct QZVideoSourcePlanes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int32_t yPitch = 0;
    int32_t uPitch = 0;
    int32_t vPitch = 0;
};

class IQZVideoSurface2 : public IUnknown {
public:
    // Sets the surface up for pictures of the header; the buffer count is asked for and
    // answered.
    virtual QZRESULT Configure(QZBitmapInfoHeader* pHeader, uint32_t& ulBufferCount, IQZRenderTimeLine* pTimeLine) = 0;
    // Lends a buffer; with bWait clear it fails at once when none is free.
    virtual QZRESULT GetVideoMemory(QZVideoMemory& memory, bool bWait) = 0;
    // Gives a lent buffer back without presenting it.
    virtual QZRESULT ReleaseVideoMemory(QZVideoMemory& memory) = 0;
    // Shows the buffer at the display time (pMemory null: the last frame again, mode 2).
    virtual QZRESULT Present(QZVideoMemory* pMemory, uint32_t ulDisplayTime, uint32_t ulMode, const QZxRect& dst,
                             const QZxRect& src) = 0;
    // Converts the source picture (its FourCC and size) into one buffer.
    virtual QZRESULT ColorConvert(uint32_t ulFourCC, QZxSize sourceSize, const QZxRect& dst,
                                  const QZVideoSourcePlanes& source, const QZVideoBufferFields& buffer,
                                  const QZxRect& src) = 0;
    // Drops every presented buffer not shown yet.
    virtual QZRESULT Flush() = 0;
    // Shows what is due now.
    virtual QZRESULT PresentPending() = 0;

protected:
    ~IQZVideoSurface2() = default;
};
