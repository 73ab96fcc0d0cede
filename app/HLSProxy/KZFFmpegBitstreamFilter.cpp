/*
 * Converts H.264 packets to Annex B in place and lets the conversion be carried over to another
 * filter. The converter is opened from the stream's extradata by the first packet and keeps its
 * state between packets, so the packets of a stream belong to one filter object. A snapshot copies
 * that state together with the extradata, and applying it writes both into a target filter and its
 * stream parameters.
 */
#include "app/HLSProxy/KZFFmpegBitstreamFilter.h"

#include <cstring>

#include "app/HLSProxy/KZFFmpegSegmenterError.h"

std::shared_ptr<KZFFmpegBitstreamFilter> KZFFmpegBitstreamFilter::initWithName(const std::string& name, NSErrorPtr* error) {
    if (name != "h264_mp4toannexb") {
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "Failed to init bitstream filter: " + name, -1);
        return nullptr;
    }
    return std::make_shared<KZFFmpegBitstreamFilter>();
}

// The packet's buffer, data pointer and size are replaced only after every step that can fail, so
// an error return leaves those fields alone. Its other fields, such as timestamps, are not changed
// here.
bool KZFFmpegBitstreamFilter::filterPacket(AVPacket& packet, const AVCodecParameters& codecpar, NSErrorPtr* error) {
    // The converter stands in for the library's filter, so a configuration or packet it cannot read is
    // reported as that filter's failure, with the converter's reason.
    std::string reason;
    // While `extradataParsed` is set, the codec parameters are not looked at again, so later
    // changes to their extradata have no effect on this filter. A negative extradata size is
    // passed on as 0 rather than wrapping to a huge unsigned value.
    if (!converter_.state().extradataParsed &&
        !converter_.open(codecpar.extradata, codecpar.extradata_size > 0 ? static_cast<std::size_t>(codecpar.extradata_size) : 0,
                         &reason)) {
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "Failed to open bitstream filter: " + reason, AVERROR_INVALIDDATA);
        return false;
    }
    if (!converter_.convert(packet.data, static_cast<std::size_t>(packet.size), output_, &reason)) {
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "Failed to open bitstream filter: " + reason, AVERROR_INVALIDDATA);
        return false;
    }
    // libavcodec expects zeroed padding after packet data because its bitstream readers may read
    // past the end. The padding is not counted in `packet.size`.
    AVBufferRef* buffer = av_buffer_alloc(output_.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!buffer) {
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "Failed to allocate packet memory", AVERROR(ENOMEM));
        return false;
    }
    if (!output_.empty()) std::memcpy(buffer->data, output_.data(), output_.size());
    std::memset(buffer->data + output_.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    // Drops only this packet's reference, so other holders of the old buffer keep their data. It
    // must follow the conversion, which reads from `packet.data`.
    av_buffer_unref(&packet.buf);
    packet.buf = buffer;
    packet.data = buffer->data;
    packet.size = static_cast<int>(output_.size());
    return true;
}

// The snapshot owns a copy of the extradata, so it does not depend on the stream parameters
// staying alive.
std::shared_ptr<KZFFmpegH264FilterSnapshot> KZFFmpegH264FilterSnapshot::initWithBitstreamFilter(
    KZFFmpegBitstreamFilter* filter, const AVCodecParameters* stream, NSErrorPtr* error) {
    if (!filter) {
        KZEmitError(error, KZFFmpegSegmenterErrorInternal, "AVBitStreamFilterContext not opened", 0);
        return nullptr;
    }
    if (!stream) {
        KZEmitError(error, KZFFmpegSegmenterErrorInternal, "AVCodecContext not opened", 0);
        return nullptr;
    }
    auto snapshot = std::make_shared<KZFFmpegH264FilterSnapshot>();
    snapshot->h264bsfContext = filter->converter().state();
    // Without extradata the size stays 0, which `applyToBitstreamFilter` takes as a stream that
    // has none.
    if (stream->extradata_size > 0 && stream->extradata) {
        snapshot->avCodec_extradata.assign(stream->extradata, stream->extradata + stream->extradata_size);
        snapshot->avCodec_extradata_size = stream->extradata_size;
    }
    return snapshot;
}

// Replaces the stream's extradata first and the filter's state second. If the allocation fails,
// the stream is left with no extradata and the filter is untouched.
bool KZFFmpegH264FilterSnapshot::applyToBitstreamFilter(KZFFmpegBitstreamFilter* filter, AVCodecParameters* stream,
                                                        NSErrorPtr* error) const {
    if (!filter) {
        KZEmitError(error, KZFFmpegSegmenterErrorInternal, "AVBitStreamFilterContext not opened", 0);
        return false;
    }
    if (!stream) {
        KZEmitError(error, KZFFmpegSegmenterErrorInternal, "AVCodecContext not opened", 0);
        return false;
    }
    // Freed whenever it is there: an allocated buffer of size 0 would otherwise leak.
    av_freep(&stream->extradata);
    stream->extradata_size = 0;
    if (avCodec_extradata_size > 0) {
        // The allocation comes back zeroed, so the padding needs no separate clearing after the
        // copy.
        stream->extradata = static_cast<std::uint8_t*>(av_mallocz(avCodec_extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!stream->extradata) {
            KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "Failed to allocate memory for KZFFmpegH264FilterSnapshot extradata",
                        AVERROR(ENOMEM));
            return false;
        }
        std::memcpy(stream->extradata, avCodec_extradata.data(), avCodec_extradata.size());
        stream->extradata_size = avCodec_extradata_size;
    }
    // The converter's parameter sets come from the same avcC the state was taken with.
    if (h264bsfContext.extradataParsed && avCodec_extradata_size > 0)
        filter->converter().open(avCodec_extradata.data(), avCodec_extradata.size(), nullptr);
    // Set after `open`, so the state that stands at the end is the snapshot's.
    filter->converter().setState(h264bsfContext);
    return true;
}

// Drops only the extradata; `h264bsfContext` keeps its value.
void KZFFmpegH264FilterSnapshot::cleanup() {
    avCodec_extradata.clear();
    avCodec_extradata_size = 0;
}
