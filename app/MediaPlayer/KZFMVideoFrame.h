#pragma once

#include <cstdint>
#include <memory>

struct AVFrame;

// The planes of one picture in the library's layout: up to 8 plane pointers and their line sizes.
struct KZFMPicture {
    std::uint8_t* data[8] = {};
    int linesize[8] = {};
};

// One picture handed from the video decoder to the screen, lines packed without padding: all planes in one
// allocation of the library's allocator, or the planes of a decoded picture that already has that layout.
class KZFMVideoFrame {
public:
    // A frame whose size or format the library cannot lay out holds no buffer (isValid false).
    KZFMVideoFrame(int pixelFormat, int pixelsWide, int pixelsHigh);
    // A frame over the planes of a decoded planar YUV 4:2:0 picture whose lines are packed, holding a
    // reference to them; null for any other picture (or when the reference cannot be made).
    static std::unique_ptr<KZFMVideoFrame> sharingPackedPicture(const AVFrame* picture);
    ~KZFMVideoFrame();
    KZFMVideoFrame(const KZFMVideoFrame&) = delete;
    KZFMVideoFrame& operator=(const KZFMVideoFrame&) = delete;

    bool isValid() const { return picture_.data[0] != nullptr; }
    // Whether the planes are the frame's own allocation, which a picture of the same size may fill again.
    bool ownsPlanes() const { return buffer_ != nullptr; }
    int bytesPerRow() const { return picture_.linesize[0]; }
    // How many of the plane pointers are set.
    int numberOfPlanes() const;
    const std::uint8_t* const* bitmapPlanes() const { return picture_.data; }
    const KZFMPicture& picture() const { return picture_; }
    KZFMPicture& picture() { return picture_; }
    int pixelsWide() const { return pixelsWide_; }
    int pixelsHigh() const { return pixelsHigh_; }
    int pixelFormat() const { return pixelFormat_; }
    // Bytes of the planes.
    int bufferSize() const { return bufferSize_; }

private:
    KZFMVideoFrame() = default;

    KZFMPicture picture_;
    std::uint8_t* buffer_ = nullptr;
    // The reference to a decoded picture whose planes the frame shows.
    AVFrame* shared_ = nullptr;
    int bufferSize_ = 0;
    int pixelsWide_ = 0;
    int pixelsHigh_ = 0;
    int pixelFormat_ = 0;
};
