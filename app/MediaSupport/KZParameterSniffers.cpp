/*
 * Provides AVCodec records that describe the H.264, AAC and MP3 sniffers, and runs those sniffers
 * over a probed input. KZApplyParameterSniffers starts one StreamSniffer per supported stream,
 * lets readPackets() feed them from a separately opened source if some still need data, and then
 * collects their records. Packets come from the source while results go to the probed context, and
 * the two are matched by stream index and codec id. H.264 parameters are written at the start and
 * during the packet pass; AAC and MP3 parameters are written once at the end.
 */
#include "app/MediaSupport/KZParameterSniffers.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "app/MediaSupport/KZAACSniffer.h"
#include "app/MediaSupport/KZH264Sniffer.h"
#include "app/MediaSupport/KZH264SnifferParser.h"
#include "app/MediaSupport/KZMP3Sniffer.h"
#include "platform/avfoundation/av_demuxer_input.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

AVClass makeClass(const char* name) {
    AVClass c{};
    c.class_name = name;
    c.item_name = av_default_item_name;
    c.version = LIBAVUTIL_VERSION_INT;
    return c;
}

// These live at namespace scope because the codec records keep their addresses for as long as the
// program runs.
const AVClass kH264Class = makeClass("H264 Decoder");
const AVClass kAACClass = makeClass("AAC decoder");
const AVClass kMP3Class = makeClass("MP3 decoder");
// Both format lists end with AV_SAMPLE_FMT_NONE, which is how a reader of sample_fmts finds the
// end.
constexpr AVSampleFormat kAACFormats[] = {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_NONE};
constexpr AVSampleFormat kMP3Formats[] = {AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_NONE};

// Fields not set here stay zero, so the record describes a codec but carries no functions to run
// one.
AVCodec makeDecoder(const char* name, const char* longName, AVMediaType type, AVCodecID id, int capabilities,
                    const AVClass* privateClass) {
    AVCodec codec{};
    codec.name = name;
    codec.long_name = longName;
    codec.type = type;
    codec.id = id;
    codec.capabilities = capabilities;
    codec.priv_class = privateClass;
    return codec;
}

const AVCodec& h264Decoder() {
    // Built on the first call and kept until the program ends, so the pointer handed out by
    // KZParameterSnifferDecoder stays valid.
    static const AVCodec codec = [] {
        AVCodec c = makeDecoder(KZH264Sniffer::kName, "H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10 sniffer",
                                AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, AV_CODEC_CAP_DR1 | AV_CODEC_CAP_DELAY, &kH264Class);
        // Borrows the library's own profile table, which lets av_get_profile_name() answer for
        // this record.
        c.profiles = avcodec_descriptor_get(AV_CODEC_ID_H264)->profiles;
        return c;
    }();
    return codec;
}

const AVCodec& aacDecoder() {
    static const AVCodec codec = [] {
        AVCodec c = makeDecoder(KZAACSniffer::kName, "AAC (Advanced Audio Coding) sniffer", AVMEDIA_TYPE_AUDIO,
                                AV_CODEC_ID_AAC, AV_CODEC_CAP_DR1 | AV_CODEC_CAP_CHANNEL_CONF, &kAACClass);
        c.sample_fmts = kAACFormats;
        return c;
    }();
    return codec;
}

const AVCodec& mp3Decoder() {
    static const AVCodec codec = [] {
        AVCodec c = makeDecoder(KZMP3Sniffer::kName, "MP3 (MPEG audio layer 3) sniffer", AVMEDIA_TYPE_AUDIO,
                                AV_CODEC_ID_MP3, AV_CODEC_CAP_DR1, &kMP3Class);
        c.sample_fmts = kMP3Formats;
        return c;
    }();
    return codec;
}

// One stream's sniffer during the pass.
struct StreamSniffer {
    int index = 0;
    AVCodecID codecID = AV_CODEC_ID_NONE;
    // startSniffer() fills exactly one of h264, aac and mp3, and h264Parser together with h264.
    // The code below relies on this when it uses mp3 unchecked after ruling out the other two.
    std::optional<KZH264Sniffer> h264;
    std::optional<KZH264SnifferParser> h264Parser;
    std::optional<KZAACSniffer> aac;
    std::optional<KZMP3Sniffer> mp3;
    // Stays false for an H.264 stream whose extradata already gave an active sequence parameter
    // set.
    bool needsPackets = false;
    int packetsRead = 0;
    KZParameterSnifferRecord record;

    // True once further packets would bring nothing needed: the packet limit is reached, H.264 has
    // an active parameter set, AAC is locked, or MP3 has seen a frame.
    bool done() const {
        if (!needsPackets || packetsRead >= KZSnifferPacketsPerStream) return true;
        if (h264) return h264->activeSequenceParameterSet() != nullptr;
        if (aac) return aac->locked();
        return mp3->hasFrame();
    }
};

// Answers none for a codec without a sniffer and for extradata the sniffer refuses; such a stream
// gets no record and no export.
std::optional<StreamSniffer> startSniffer(AVFormatContext* context, int index) {
    AVStream* stream = context->streams[index];
    AVCodecParameters* parameters = stream->codecpar;
    StreamSniffer sniffer;
    sniffer.index = index;
    sniffer.codecID = parameters->codec_id;
    sniffer.record.streamIndex = index;
    const auto* extradata = parameters->extradata;
    // A negative size is clamped first, since the cast would turn it into a huge length.
    const auto extradataSize = static_cast<std::size_t>(std::max(parameters->extradata_size, 0));
    switch (parameters->codec_id) {
    case AV_CODEC_ID_H264: {
        sniffer.record.snifferName = KZH264Sniffer::kName;
        // The probe's frame rate as a time base of one tick per frame, as a decoder starts from.
        AVRational timeBase{0, 1};
        const AVRational rate = av_guess_frame_rate(context, stream, nullptr);
        // Inverted only when both parts are positive: 25/1 becomes 1/25, while an unknown rate
        // keeps the 0/1 default.
        if (rate.num > 0 && rate.den > 0) timeBase = av_inv_q(rate);
        sniffer.h264.emplace();
        sniffer.h264->storeOriginalParameters(1, timeBase);
        // The parser starts from the same tick count and time base as the sniffer.
        sniffer.h264Parser.emplace(1, timeBase);
        if (extradataSize > 0 && !sniffer.h264->decodeExtradata(extradata, extradataSize)) return std::nullopt;
        sniffer.h264->exportToCodecParameters(parameters);
        sniffer.needsPackets = sniffer.h264->activeSequenceParameterSet() == nullptr;
        break;
    }
    case AV_CODEC_ID_AAC:
        sniffer.record.snifferName = KZAACSniffer::kName;
        sniffer.aac.emplace();
        // A configuration the sniffer cannot open leaves the stream as the library probed it.
        if (sniffer.aac->initialize(parameters->sample_rate, parameters->ch_layout.nb_channels, extradata,
                                    extradataSize) < 0)
            return std::nullopt;
        // Packets are wanted even when the extradata opened the sniffer.
        sniffer.needsPackets = true;
        break;
    case AV_CODEC_ID_MP3:
        sniffer.record.snifferName = KZMP3Sniffer::kName;
        sniffer.mp3.emplace(parameters->codec_id, AV_SAMPLE_FMT_NONE);
        sniffer.needsPackets = true;
        break;
    default:
        return std::nullopt;
    }
    return sniffer;
}

void sniffPacket(StreamSniffer& sniffer, AVCodecParameters* parameters, const AVPacket* packet) {
    // Counted before parsing, so that packets that yield nothing also use up the stream's limit.
    ++sniffer.packetsRead;
    const auto size = static_cast<std::size_t>(packet->size);
    if (sniffer.h264) {
        sniffer.h264Parser->parse(parameters, packet->data, size);
        sniffer.h264->decodePacket(packet->data, size, parameters);
    } else if (sniffer.aac) {
        // A negative count is recorded as 0. The MP3 sniffer needs no such clamp, as it reports 0
        // samples on failure.
        sniffer.record.packetSampleCounts.push_back(std::max(sniffer.aac->decode(packet->data, size).sampleCount, 0));
    } else {
        sniffer.record.packetSampleCounts.push_back(sniffer.mp3->decode(packet->data, packet->size).sampleCount);
    }
}

void readPackets(AVFormatContext* context, AVFormatContext* source, std::vector<StreamSniffer>& sniffers) {
    AVPacket* packet = av_packet_alloc();
    if (!packet) return;
    // The overall limit ends the pass when a stream's packets are rare or do not come at all,
    // where the limit per stream would not be reached.
    for (int read = 0; read < KZSnifferPacketsInAll; ++read) {
        bool allDone = true;
        for (const StreamSniffer& sniffer : sniffers) allDone = allDone && sniffer.done();
        // The test for completion comes first, so no packet is read once all the sniffers are
        // done.
        if (allDone || av_read_frame(source, packet) < 0) break;
        for (StreamSniffer& sniffer : sniffers) {
            // The second opening numbers its streams as the first; a stream that differs is not trusted.
            if (sniffer.index != packet->stream_index || sniffer.done() ||
                packet->stream_index >= static_cast<int>(source->nb_streams) ||
                source->streams[packet->stream_index]->codecpar->codec_id != sniffer.codecID)
                continue;
            sniffPacket(sniffer, context->streams[sniffer.index]->codecpar, packet);
        }
        // Releases the packet's data before the next read reuses the same AVPacket.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

}  // namespace

const AVCodec* KZParameterSnifferDecoder(AVCodecID codecID) {
    switch (codecID) {
    case AV_CODEC_ID_H264:
        return &h264Decoder();
    case AV_CODEC_ID_AAC:
        return &aacDecoder();
    case AV_CODEC_ID_MP3:
        return &mp3Decoder();
    default:
        return nullptr;
    }
}

std::vector<KZParameterSnifferRecord> KZApplyParameterSniffers(AVFormatContext* context,
                                                               const KZSnifferPacketSourceOpener& openPacketSource) {
    std::vector<KZParameterSnifferRecord> records;
    if (!context) return records;
    std::vector<StreamSniffer> sniffers;
    bool needsPackets = false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (auto sniffer = startSniffer(context, static_cast<int>(i))) {
            needsPackets = needsPackets || sniffer->needsPackets;
            sniffers.push_back(std::move(*sniffer));
        }
    }
    // With no opener, or one that answers null, the pass is skipped and the streams keep what the
    // probe and the extradata gave.
    if (needsPackets && openPacketSource) {
        AVFormatContext* source = openPacketSource();
        if (source) {
            readPackets(context, source, sniffers);
            AVDemuxerCloseInput(&source);
        }
    }
    for (StreamSniffer& sniffer : sniffers) {
        AVCodecParameters* parameters = context->streams[sniffer.index]->codecpar;
        if (sniffer.h264) {
            // The H.264 codec parameters are already written by now; what remains is the timing,
            // which goes into the record.
            sniffer.record.ticksPerFrame = sniffer.h264->ticksPerFrame();
            sniffer.record.timeBase = sniffer.h264->timeBase();
        } else if (sniffer.aac) {
            sniffer.aac->exportToCodecParameters(parameters);
        } else {
            sniffer.mp3->exportToCodecParameters(parameters);
        }
        records.push_back(std::move(sniffer.record));
    }
    return records;
}
