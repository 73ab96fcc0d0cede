#pragma once

#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// What a sniffer learned of one stream that codec parameters have no field for.
struct KZParameterSnifferRecord {
    int streamIndex = -1;
    std::string snifferName;             // "h264_sniffer", "aac_sniffer" or "mp3_sniffer"
    int ticksPerFrame = 0;               // H.264: the timing after the doubling
    AVRational timeBase{0, 1};
    std::vector<int> packetSampleCounts;  // AAC and MP3: samples of each packet read, 0 where none
};

// The decoder records of the sniffers under the codec ids they serve: "h264_sniffer" for H.264, "aac_sniffer"
// for AAC and "mp3_sniffer" for MP3, with their long names, media types, capabilities, sample formats and
// private class names; none for any other id. They describe sniffers that run in the probe: the library
// cannot open them, so playback never asks for them.
const AVCodec* KZParameterSnifferDecoder(AVCodecID codecID);

// Opens the probed input a second time for the sniffers' packet pass, or answers none.
using KZSnifferPacketSourceOpener = std::function<AVFormatContext*()>;

// Runs the app's parameter sniffers over the streams of a probed input and writes what they learn into
// each stream's codec parameters: the H.264 sniffer over the extradata of each H.264 stream; then, for MP3
// and AAC streams and for H.264 streams whose extradata holds no sequence parameter set, over their first
// packets. The packets come from a second opening of the input (made only when needed, and closed here),
// so that the probed context's read position is never moved: its first packet stays the input's first.
// Answers a record per stream sniffed.
std::vector<KZParameterSnifferRecord> KZApplyParameterSniffers(AVFormatContext* context,
                                                               const KZSnifferPacketSourceOpener& openPacketSource = {});

// Packets read from the second opening at most for one stream, and in all.
inline constexpr int KZSnifferPacketsPerStream = 16;
inline constexpr int KZSnifferPacketsInAll = 256;
