#pragma once

#include <cstdint>

// The planes of one picture in the library's layout: up to 8 plane pointers and their line sizes.
struct KZFMPicture {
    std::uint8_t* data[8] = {};
    int linesize[8] = {};
};

// One picture handed from the video decoder to the screen: all planes in one allocation of the
// library's allocator, lines packed without padding.
class KZFMVideoFrame {
public:
    // A frame whose size or format the library cannot lay out holds no buffer (isValid false).
    KZFMVideoFrame(int pixelFormat, int pixelsWide, int pixelsHigh);
    ~KZFMVideoFrame();
    KZFMVideoFrame(const KZFMVideoFrame&) = delete;
    KZFMVideoFrame& operator=(const KZFMVideoFrame&) = delete;

    bool isValid() const { return buffer_ != nullptr; }
    int bytesPerRow() const { return picture_.linesize[0]; }
    // How many of the plane pointers are set.
    int numberOfPlanes() const;
    const std::uint8_t* const* bitmapPlanes() const { return picture_.data; }
    const KZFMPicture& picture() const { return picture_; }
    KZFMPicture& picture() { return picture_; }
    int pixelsWide() const { return pixelsWide_; }
    int pixelsHigh() const { return pixelsHigh_; }
    int pixelFormat() const { return pixelFormat_; }
    // Bytes of the one allocation.
    int bufferSize() const { return bufferSize_; }

private:
    KZFMPicture picture_;
    std::uint8_t* buffer_ = nullptr;
    int bufferSize_ = 0;
    int pixelsWide_ = 0;
    int pixelsHigh_ = 0;
    int pixelFormat_ = 0;
};
