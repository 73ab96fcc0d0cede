#pragma once

// A packet with its own reference to FFmpeg's packet data, the stream it belongs to (the input stream
// for packets from the demuxer, the output stream for re-timed packets) and, for re-timed packets, what
// is known of the input packet it came from.

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

struct KZFFmpegOutputStream;

class KZFFmpegPacket {
public:
    // No object when the packet cannot be referenced.
    static std::shared_ptr<KZFFmpegPacket> initWithAVPacket(const AVPacket& packet, AVStream* stream);
    static std::shared_ptr<KZFFmpegPacket> initWithAVPacket(const AVPacket& packet, KZFFmpegOutputStream* stream);
    ~KZFFmpegPacket();

    AVPacket* avPacket() const { return avPacket_; }
    // The input stream; none for packets of an output stream.
    AVStream* avStream() const { return avStream_; }
    KZFFmpegOutputStream* outputStream() const { return outputStream_; }
    AVRational timeBase() const { return timeBase_; }
    bool isVideo() const { return mediaType_ == AVMEDIA_TYPE_VIDEO; }
    bool isAudio() const { return mediaType_ == AVMEDIA_TYPE_AUDIO; }
    bool isKeyframe() const { return (avPacket_->flags & AV_PKT_FLAG_KEY) != 0; }
    std::string description() const;

    int originalStreamIndex = -1;
    std::int64_t originalDTS = AV_NOPTS_VALUE;
    std::int64_t originalFileBytePosition = -1;

    KZFFmpegPacket(AVPacket* packet, AVMediaType mediaType, AVRational timeBase);

private:
    AVPacket* avPacket_;
    AVMediaType mediaType_;
    AVRational timeBase_;
    AVStream* avStream_ = nullptr;
    KZFFmpegOutputStream* outputStream_ = nullptr;
};

using KZFFmpegPacketPtr = std::shared_ptr<KZFFmpegPacket>;
