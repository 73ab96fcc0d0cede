/*
 * Demuxes one audio or video stream with FFmpeg's libraries into memory, and runs the ffmpeg
 * command line to get output to compare a decoder with. ReadAsfStream fills the stream's numbers,
 * has WaveFormat or VideoFormat rebuild the type-specific bytes from the codec parameters, then
 * collects the packets. Both builders append fields through Put16 and Put32, so their order of
 * calls is the byte layout.
 */
#include "tests/support/wm/asf_stream_packets.h"

#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace wm_test {

namespace {

// Low byte first, whatever the host's byte order; bits above 16 are dropped. 0x0161 gives 61 01.
void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The fixed fields take 18 bytes, so the codec data starts at offset 18, and the last of them
// holds its size.
std::vector<uint8_t> WaveFormat(const AVCodecParameters& par)
{
    std::vector<uint8_t> out;
    Put16(out, par.codec_tag);
    Put16(out, uint32_t(par.ch_layout.nb_channels));
    Put32(out, uint32_t(par.sample_rate));
    Put32(out, uint32_t(par.bit_rate / 8));
    Put16(out, uint32_t(par.block_align));
    // A codec that reports no sample size (0) is written as 16 bits.
    Put16(out, uint32_t(par.bits_per_coded_sample ? par.bits_per_coded_sample : 16));
    Put16(out, uint32_t(par.extradata_size));
    out.insert(out.end(), par.extradata, par.extradata + par.extradata_size);
    return out;
}

// The first 11 bytes come before the bitmap header, which is 40 bytes long, so the codec data
// starts at offset 51.
std::vector<uint8_t> VideoFormat(const AVCodecParameters& par)
{
    std::vector<uint8_t> out;
    Put32(out, uint32_t(par.width));
    Put32(out, uint32_t(par.height));
    out.push_back(2);
    // Both sizes count the header and the codec data: 4 bytes of codec data give 44.
    Put16(out, 40 + uint32_t(par.extradata_size));
    Put32(out, 40 + uint32_t(par.extradata_size));
    Put32(out, uint32_t(par.width));
    Put32(out, uint32_t(par.height));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, par.codec_tag);
    Put32(out, uint32_t(par.width * par.height * 3));
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    out.insert(out.end(), par.extradata, par.extradata + par.extradata_size);
    return out;
}

}  // namespace

// Payloads are appended, so pass a fresh AsfStream. A stream without packets still returns true.
bool ReadAsfStream(const std::string& path, bool video, AsfStream& stream)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return false;
    bool found = false;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int index = av_find_best_stream(format, video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO, -1, -1,
                                              nullptr, 0);
        if (index >= 0) {
            found = true;
            const AVStream* s = format->streams[index];
            const AVCodecParameters& par = *s->codecpar;
            stream.fourCC = par.codec_tag;
            stream.width = par.width;
            stream.height = par.height;
            stream.sampleRate = par.sample_rate;
            stream.channels = par.ch_layout.nb_channels;
            stream.blockAlign = par.block_align;
            stream.typeSpecific = video ? VideoFormat(par) : WaveFormat(par);
            AVPacket* packet = av_packet_alloc();
            while (packet && av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == index) {
                    AsfPayload payload;
                    payload.data.assign(packet->data, packet->data + packet->size);
                    // The decoding time stands in for a missing presentation time.
                    const int64_t ms = av_rescale_q(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts,
                                                    s->time_base, AVRational{1, 1000});
                    // A negative time becomes 0; cast unchecked, -40 would turn into 4294967256.
                    payload.timeMs = uint32_t(ms < 0 ? 0 : ms);
                    payload.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
                    stream.payloads.push_back(std::move(payload));
                }
                // Each packet read must be released before the next, those of other streams too.
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
        }
    }
    avformat_close_input(&format);
    return found;
}

// The result is empty when the command cannot run or prints nothing; its messages and exit status
// are dropped.
std::vector<uint8_t> FfmpegOutput(const std::string& path, const std::string& arguments)
{
    const std::string command = "ffmpeg -nostdin -v error -i '" + path + "' " + arguments + " - 2>/dev/null";
    std::vector<uint8_t> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.insert(out.end(), chunk, chunk + got);
    pclose(pipe);
    return out;
}

}  // namespace wm_test
