/*
 * Reads two facts from a video file with FFmpeg: its display rotation and a poster picture. Both
 * go through openVideoFile, which hands back an owned input and the index of its best video
 * stream, and each call opens and closes the file anew. FFmpeg's objects are held in unique_ptrs,
 * so that every early return releases them.
 */
#include "app/HubServer/KZHubVideoFileFacts.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// Pictures larger than this on a side are not made (a hostile file could announce any size).
constexpr int kHubPosterLargestSide = 8192;
// Packets read at most while looking for the first picture.
constexpr int kHubPosterPacketLimit = 2000;

// avformat_close_input wants the address of a pointer and nulls it; here that is the local
// parameter.
struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

// `videoIndex` is usable only when the result is not null. A failed avformat_open_input frees the
// context itself, so it is wrapped only after success.
InputPtr openVideoFile(const std::string& path, int& videoIndex) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    InputPtr input(context);
    // Containers without a full header, such as MPEG streams, reveal their streams only after some
    // packets are read.
    if (avformat_find_stream_info(context, nullptr) < 0) return nullptr;
    videoIndex = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    return videoIndex < 0 ? nullptr : std::move(input);
}

UIImagePtr imageOfFrame(const AVFrame* frame) {
    const int width = frame->width, height = frame->height;
    // Tested before the allocation: at the limit the buffer takes 8192 * 8192 * 4 bytes, or 256
    // MiB.
    if (width <= 0 || height <= 0 || width > kHubPosterLargestSide || height > kHubPosterLargestSide) return nullptr;
    // Source and target sizes are equal, so only the pixel format is converted.
    SwsContext* scaler = sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format), width, height,
                                        AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return nullptr;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
    int strides[4] = {width * 4, 0, 0, 0};
    const int rows = sws_scale(scaler, frame->data, frame->linesize, 0, height, planes, strides);
    sws_freeContext(scaler);
    if (rows != height) return nullptr;
    return std::make_shared<UIImage>(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(rgba));
}

}  // namespace

std::optional<int> KZHubClockwiseRotationOfVideoFile(const std::string& path) {
    int videoIndex = -1;
    const InputPtr input = openVideoFile(path, videoIndex);
    if (!input) return std::nullopt;
    std::size_t size = 0;
    const std::uint8_t* matrix = av_stream_get_side_data(input->streams[videoIndex], AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The matrix is nine 32-bit integers, 36 bytes. No matrix, or a short one, means an upright
    // picture and gives 0, while nullopt is kept for a file that cannot be read.
    if (!matrix || size < 9 * sizeof(std::int32_t)) return 0;
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (std::isnan(counterClockwise)) return 0;
    // FFmpeg's angle is counterclockwise, hence the sign. An angle of 90 gives -1 quarter; % keeps
    // the minus sign in C++, so 4 is added to get 3, or 270 clockwise.
    const long quarters = std::lround(-counterClockwise / 90.0);
    return static_cast<int>(((quarters % 4) + 4) % 4) * 90;
}

UIImagePtr KZHubPosterImageOfVideoFile(const std::string& path) {
    int videoIndex = -1;
    const InputPtr input = openVideoFile(path, videoIndex);
    if (!input) return nullptr;
    const AVStream* stream = input->streams[videoIndex];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) return nullptr;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> codec(avcodec_alloc_context3(decoder),
                                                                    [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0 || avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return nullptr;
    // Stream -1 means the time is in the same units as `duration`. Seeking backward lands on a key
    // frame at or before the middle, from which decoding can start. If the duration is unknown or
    // the seek fails, reading goes on from where the input stands.
    if (input->duration > 0) av_seek_frame(input.get(), -1, input->duration / 2, AVSEEK_FLAG_BACKWARD);
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!packet || !frame) return nullptr;
    // Counts packets of all streams, so a file with little video among much audio also ends here.
    for (int read = 0; read < kHubPosterPacketLimit; ++read) {
        const bool ended = av_read_frame(input.get(), packet.get()) < 0;
        if (!ended && packet->stream_index != videoIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        // The results of sending are ignored: a packet that cannot be decoded yields no picture
        // and the next one is tried. At the end of the file, null makes the decoder give up
        // pictures it still holds back.
        avcodec_send_packet(codec.get(), ended ? nullptr : packet.get());
        av_packet_unref(packet.get());
        if (avcodec_receive_frame(codec.get(), frame.get()) == 0) return imageOfFrame(frame.get());
        if (ended) return nullptr;
    }
    return nullptr;
}
