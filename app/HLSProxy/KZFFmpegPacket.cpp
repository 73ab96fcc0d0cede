/*
 * Makes packets that own a separate reference to FFmpeg's data and drop it on destruction. Both
 * factories reference the packet first, then copy media type and time base from the stream and
 * remember the stream itself. The remembered stream is a plain pointer, so it has to outlive its
 * use through the packet.
 */
#include "app/HLSProxy/KZFFmpegPacket.h"

#include <cstdio>

#include "app/HLSProxy/KZFFmpegMuxer.h"

namespace {

// A failed av_packet_ref ends in null, since av_packet_free also clears the pointer; the factories
// turn that into no object.
AVPacket* referenced(const AVPacket& packet) {
    AVPacket* copy = av_packet_alloc();
    if (copy && av_packet_ref(copy, &packet) < 0) av_packet_free(&copy);
    return copy;
}

}  // namespace

// Takes ownership of the packet, which the destructor frees.
KZFFmpegPacket::KZFFmpegPacket(AVPacket* packet, AVMediaType mediaType, AVRational timeBase)
    : avPacket_(packet), mediaType_(mediaType), timeBase_(timeBase) {}

KZFFmpegPacket::~KZFFmpegPacket() { av_packet_free(&avPacket_); }

std::shared_ptr<KZFFmpegPacket> KZFFmpegPacket::initWithAVPacket(const AVPacket& packet, AVStream* stream) {
    if (!stream) return nullptr;
    AVPacket* copy = referenced(packet);
    if (!copy) return nullptr;
    auto made = std::make_shared<KZFFmpegPacket>(copy, stream->codecpar->codec_type, stream->time_base);
    made->avStream_ = stream;
    return made;
}

std::shared_ptr<KZFFmpegPacket> KZFFmpegPacket::initWithAVPacket(const AVPacket& packet, KZFFmpegOutputStream* stream) {
    if (!stream) return nullptr;
    AVPacket* copy = referenced(packet);
    if (!copy) return nullptr;
    auto made = std::make_shared<KZFFmpegPacket>(copy, stream->mediaType, stream->timeBase);
    made->outputStream_ = stream;
    return made;
}

std::string KZFFmpegPacket::description() const {
    char text[200];
    // Text past 199 characters is cut off, and whatever is not video prints as AUDIO.
    std::snprintf(text, sizeof text, "<KZFFmpegPacket %p: %s, KF=%d, byPos=%lld, byLen=%d, DTS=%lld, PTS=%lld, dur=%d>",
                  static_cast<const void*>(this), isVideo() ? "VIDEO" : "AUDIO", isKeyframe() ? 1 : 0,
                  static_cast<long long>(avPacket_->pos), avPacket_->size, static_cast<long long>(avPacket_->dts),
                  static_cast<long long>(avPacket_->pts), static_cast<int>(avPacket_->duration));
    return text;
}
