// Frames and samples per second out of a 60 s WMV 8 + WMA 2 file: the WMV 8 shim through its
// entry table (Input to the frame callback, the I420 copy included) against
// avcodec_send_packet/avcodec_receive_frame alone on the same packets, and the WMA 10 shim
// against libavcodec with swresample to interleaved 16-bit samples.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "framework/codecs/wm/audio_decoder_interfaces.h"
#include "framework/codecs/wm/wm_codec_records.h"
#include "framework/codecs/wm/wma10_decoder_shim.h"
#include "framework/codecs/wm/wmv8_decoder_entries.h"
#include "framework/runtime/buffer_memory_allocator.h"
#include "framework/runtime/memory_allocator.h"
#include "framework/runtime/mini_ccf.h"
#include "tests/support/wm/asf_stream_packets.h"

namespace {

// Streams() encodes one file and reads it in two ways: ASF payloads that feed every decoder here,
// and libavformat parameters that open the plain libavcodec ones. The four benchmarks share that
// result and give up with an error if it is not ok. Each iteration opens a fresh decoder, runs the
// whole stream through it and closes it, so opening and closing are part of the measured time. On
// the video shim's side ShimStream does the driving: Input hands a payload in, and finished frames
// come back through OnFrame, which counts them.
struct BenchStreams {
    wm_test::AsfStream video;
    wm_test::AsfStream audio;
    AVCodecParameters* videoParameters = nullptr;
    AVCodecParameters* audioParameters = nullptr;
    bool ok = false;
};

const BenchStreams& Streams()
{
    // The static's initialiser runs once, on the first call. The benchmarks call Streams() ahead
    // of their timing loops, so encoding and demuxing stay out of the figures.
    static const BenchStreams streams = [] {
        BenchStreams s;
        const std::string path = "/tmp/wm_decode_bench_" + std::to_string(getpid()) + ".wmv";
        // 60 s at 25 frames per second is about 1,500 video frames, and 60 s at 44,100 Hz about
        // 2.6 million mono samples. The path is in single quotes because std::system passes the
        // line to a shell.
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                                    "sine=frequency=440:sample_rate=44100 -t 60 -c:v wmv2 -b:v 500k -c:a wmav2 "
                                    "-b:a 64k '" + path + "'";
        if (std::system(command.c_str()) != 0)
            return s;
        AVFormatContext* format = nullptr;
        // A failed open leaves the format pointer null, and avformat_close_input accepts that, so
        // the close below fits both outcomes.
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) == 0 &&
            avformat_find_stream_info(format, nullptr) >= 0) {
            for (unsigned i = 0; i < format->nb_streams; ++i) {
                // A reference to the pointer, so the allocation below fills the chosen member of
                // s. Whatever is not video counts as audio, which is enough for a file made with
                // one stream of each.
                AVCodecParameters*& target = format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                                                 ? s.videoParameters
                                                 : s.audioParameters;
                if (!target) {
                    target = avcodec_parameters_alloc();
                    // A deep copy, codec extradata included, so the parameters outlive the format
                    // context closed below.
                    avcodec_parameters_copy(target, format->streams[i]->codecpar);
                }
            }
        }
        avformat_close_input(&format);
        // The ASF reads open the file by its path, so they have to come before the remove.
        s.ok = s.videoParameters && s.audioParameters && wm_test::ReadAsfStream(path, true, s.video) &&
               wm_test::ReadAsfStream(path, false, s.audio);
        std::remove(path.c_str());
        return s;
    }();
    return streams;
}

// One open stream of the WMV 8 shim together with the context and allocators it works with. A null
// stream after construction means the shim refused the format, and Input must not be called then.
struct ShimStream {
    const QZCodecEntrySet& entries = WMV8CodecEntries();
    CQZMiniCCF* context = new CQZMiniCCF;
    CQZBufferMemoryAllocator* input = nullptr;
    CQZMemoryAllocator* output = nullptr;
    void* codec = nullptr;
    void* stream = nullptr;
    int64_t frames = 0;
    // Takes in one byte of each frame, so the decoded output is really read.
    uint64_t checksum = 0;

    explicit ShimStream(const std::vector<uint8_t>& typeSpecific)
    {
        context->AddRef();
        input = new CQZBufferMemoryAllocator(context, false);
        input->AddRef();
        output = new CQZMemoryAllocator(context, false, false, 0, 0);
        output->AddRef();
        // The format header and the type-specific bytes must lie back to back. Words instead of
        // bytes give the header its alignment, and the size is rounded up: 17 bytes need (17 + 3)
        // / 4 = 5 words, while the length in the header stays 17.
        std::vector<uint32_t> format((sizeof(QZ_MOF) + typeSpecific.size() + 3) / 4);
        auto* head = reinterpret_cast<QZ_MOF*>(format.data());
        *head = {uint32_t(sizeof(QZ_MOF) + typeSpecific.size()), kQZTagNTVE, kQZTagWMV8};
        std::memcpy(head + 1, typeSpecific.data(), typeSpecific.size());
        QZCODEC_INIT init{head, nullptr, input, context};
        entries.codecOpen(kQZTagWMV8, &codec);
        // Setting the stream to null on failure keeps the destructor from closing it and tells the
        // benchmark to stop.
        if (QZ_FAILED(entries.streamOpen(codec, &stream, &init)))
            stream = nullptr;
        else
            entries.setDataCallback(stream, this, output, &ShimStream::OnFrame);
    }
    // Teardown runs opposite to setup: the stream before its codec, and the allocators and context
    // last, since the stream was opened with them.
    ~ShimStream()
    {
        if (stream)
            entries.streamClose(stream);
        entries.codecClose(codec);
        output->Release();
        input->Release();
        context->Release();
    }
    // The callback was registered with this object's address, and the destructor releases raw
    // pointers. A copy would release them twice, and frames would still go to the first object.
    ShimStream(const ShimStream&) = delete;
    ShimStream& operator=(const ShimStream&) = delete;

    void Input(const wm_test::AsfPayload& payload)
    {
        // Payloads differ in size, so the input allocator is told the size of this one before a
        // buffer is taken from it.
        allocatorProps props{uint32_t(payload.data.size()), 0};
        allocatorProps granted{};
        input->SetProperties(&props, &granted);
        uint8_t* memory = input->GetPacketBuffer(nullptr);
        std::memcpy(memory, payload.data.data(), payload.data.size());
        QZCODEC_DATA* record = QZCodecDataAlloc(1);
        record->length = uint32_t(payload.data.size());
        record->data = memory;
        record->timestamp = payload.timeMs;
        record->segmentCount = 1;
        entries.streamInput(stream, nullptr, record);
        QZCodecDataFree(record);
    }
    static long OnFrame(void* user, void*, QZCODEC_DATA* record)
    {
        // The user pointer is the `this` given to setDataCallback; a static function has no other
        // way to its object.
        auto* self = static_cast<ShimStream*>(user);
        ++self->frames;
        // The middle byte: for a 320x240 I420 frame of 115,200 bytes that is byte 57,600, inside
        // the luma plane.
        self->checksum += record->data[record->length / 2];
        // The frame's buffer goes back to the output allocator, and only after the checksum has
        // read from it.
        self->output->ReleasePacketPtr(record->data);
        return 0;
    }
};

void BM_WMV8ShimFrames(benchmark::State& state)
{
    const BenchStreams& streams = Streams();
    if (!streams.ok) {
        state.SkipWithError("no bench file");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        ShimStream shim(streams.video.typeSpecific);
        if (!shim.stream) {
            state.SkipWithError("the shim refused the stream");
            return;
        }
        for (const wm_test::AsfPayload& payload : streams.video.payloads)
            shim.Input(payload);
        frames += shim.frames;
        benchmark::DoNotOptimize(shim.checksum);
    }
    // kIsRate divides the total by the measured time, so 15,000 frames in 2 s show as 7,500
    // frames/s.
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WMV8ShimFrames)->Unit(benchmark::kMillisecond);

// Gives back an open decoder that the caller frees, or null if opening failed, because
// avcodec_free_context also clears the pointer.
AVCodecContext* OpenDecoder(const AVCodecParameters* parameters)
{
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, parameters);
    // With one thread the decoding happens on the calling thread, so it shows up in the CPU time
    // that the rates are divided by.
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0)
        avcodec_free_context(&context);
    return context;
}

void BM_AvcodecVideoFrames(benchmark::State& state)
{
    const BenchStreams& streams = Streams();
    if (!streams.ok) {
        state.SkipWithError("no bench file");
        return;
    }
    int64_t frames = 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state) {
        AVCodecContext* context = OpenDecoder(streams.videoParameters);
        for (const wm_test::AsfPayload& payload : streams.video.payloads) {
            // libavcodec needs padding behind the packet data. av_new_packet allocates it, which
            // is why the payload is copied and not passed directly.
            av_new_packet(packet, int(payload.data.size()));
            std::memcpy(packet->data, payload.data.data(), payload.data.size());
            avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            // One packet can yield no frame or several, so the decoder is emptied before the next
            // packet is sent.
            while (avcodec_receive_frame(context, frame) == 0) {
                ++frames;
                av_frame_unref(frame);
            }
        }
        avcodec_free_context(&context);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AvcodecVideoFrames)->Unit(benchmark::kMillisecond);

void BM_WMA10ShimSamples(benchmark::State& state)
{
    const BenchStreams& streams = Streams();
    if (!streams.ok) {
        state.SkipWithError("no bench file");
        return;
    }
    int64_t total = 0;
    auto* context = new CQZMiniCCF;
    context->AddRef();
    for (auto _ : state) {
        IUnknown* object = nullptr;
        WMA10DECODER_EWCreateDecoderInstance(IID_IQZAudioDecoder, &object);
        IQZAudioDecoder* decoder = nullptr;
        // Each QueryInterface adds a reference. Once the object's first reference and the config's
        // are released below, the decoder pointer holds the last one taken here.
        object->QueryInterface(IID_IQZAudioDecoder, reinterpret_cast<void**>(&decoder));
        RARIdizirIziruridovodi* config = nullptr;
        object->QueryInterface(IID_RARIdizirIziruridovodi, reinterpret_cast<void**>(&config));
        object->Release();
        config->SetContext(context);
        config->Release();
        const auto& typeSpecific = streams.audio.typeSpecific;
        if (QZ_FAILED(decoder->OpenDecoder(0, typeSpecific.data(), uint32_t(typeSpecific.size())))) {
            decoder->Release();
            state.SkipWithError("the shim refused the stream");
            // Leaves by break and not by return, so the context is still released after the loop.
            break;
        }
        uint32_t maxSamples = 0;
        decoder->GetMaxSamplesOut(maxSamples);
        std::vector<int16_t> block(maxSamples);
        for (const wm_test::AsfPayload& payload : streams.audio.payloads) {
            uint32_t offset = 0;
            // One payload can take several calls. If the first call consumes all 1,000 bytes and
            // writes 2,048 samples, a second call with 0 bytes left asks for more, and the loop
            // ends when it writes none. The limit of 100 stops a decoder that makes no progress.
            for (int calls = 0; calls < 100; ++calls) {
                uint32_t consumed = 0;
                // Goes in as the room in the block and comes back as the number of values written,
                // so it is set again before each call.
                uint32_t samples = maxSamples;
                decoder->Decode(payload.data.data() + offset, uint32_t(payload.data.size()) - offset, consumed,
                                block.data(), samples, false);
                total += samples;
                offset += consumed;
                if (offset >= payload.data.size() && samples == 0)
                    break;
            }
        }
        benchmark::DoNotOptimize(block.data());
        decoder->Release();
    }
    context->Release();
    state.counters["samples/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WMA10ShimSamples)->Unit(benchmark::kMillisecond);

void BM_AvcodecSwrSamples(benchmark::State& state)
{
    const BenchStreams& streams = Streams();
    if (!streams.ok) {
        state.SkipWithError("no bench file");
        return;
    }
    int64_t total = 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Kept across frames and iterations, so resize seldom has to allocate.
    std::vector<int16_t> out;
    for (auto _ : state) {
        AVCodecContext* context = OpenDecoder(streams.audioParameters);
        SwrContext* swr = nullptr;
        // Layout and rate are the same on both sides, so only the sample format changes and a
        // frame's own sample count is enough room for the output.
        swr_alloc_set_opts2(&swr, &context->ch_layout, AV_SAMPLE_FMT_S16, context->sample_rate, &context->ch_layout,
                            context->sample_fmt, context->sample_rate, 0, nullptr);
        swr_init(swr);
        const int channels = context->ch_layout.nb_channels;
        for (const wm_test::AsfPayload& payload : streams.audio.payloads) {
            av_new_packet(packet, int(payload.data.size()));
            std::memcpy(packet->data, payload.data.data(), payload.data.size());
            avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            while (avcodec_receive_frame(context, frame) == 0) {
                out.resize(size_t(frame->nb_samples) * size_t(channels));
                auto* target = reinterpret_cast<uint8_t*>(out.data());
                const int n = swr_convert(swr, &target, frame->nb_samples,
                                          const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
                // swr_convert counts samples per channel and returns a negative value on error.
                // Multiplying by the channels gives 16-bit values, the unit the block above is
                // measured in.
                if (n > 0)
                    total += int64_t(n) * channels;
                av_frame_unref(frame);
            }
        }
        benchmark::DoNotOptimize(out.data());
        swr_free(&swr);
        avcodec_free_context(&context);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    state.counters["samples/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AvcodecSwrSamples)->Unit(benchmark::kMillisecond);

}  // namespace
