// Packets per second out of a 60 s WMV 8 + WMA 2 file held in memory: the ASF reader through
// GetPacket over a file object answering inside each call, against FFmpeg's asf demuxer
// (av_read_frame over a custom AVIOContext) on the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "framework/formats/asf/asf_reader_test_fakes.h"

namespace {

// Encodes the sample on the first call and keeps it in a static, so both benchmarks read the same
// bytes and ffmpeg runs once per process. If the command fails, the result is an empty vector,
// which later calls return too.
const AsfByteVector& BenchFile()
{
    static const AsfByteVector bytes = [] {
        // The process id keeps two benchmark runs at the same time from overwriting each other's
        // file.
        const std::string path = "/tmp/asf_reader_bench_" + std::to_string(getpid()) + ".wmv";
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                                    "sine=frequency=440:sample_rate=44100 -t 60 -c:v wmv2 -b:v 500k -c:a wmav2 "
                                    "-b:a 64k '" + path + "'";
        if (std::system(command.c_str()) != 0)
            return AsfByteVector{};
        std::ifstream in(path, std::ios::binary);
        AsfByteVector read(std::istreambuf_iterator<char>(in), {});
        std::remove(path.c_str());
        return read;
    }();
    return bytes;
}

void BM_AsfReaderPackets(benchmark::State& state)
{
    // One file object for every round, so that the bytes are copied into it only once, as
    // FFmpeg's side reads them where they lie.
    auto* pFile = new AsfReaderTestFile(BenchFile());
    pFile->AddRef();
    int64_t packets = 0;
    for (auto _ : state) {
        // The file object outlives the round, so what it gathered in the last one is dropped here.
        pFile->m_reads.clear();
        pFile->m_seeks.clear();
        // A new reader run per round puts the header parsing inside the timing, as
        // avformat_open_input is on FFmpeg's side.
        AsfReaderTestRun run(pFile, false);
        if (QZ_FAILED(run.Headers())) {
            // This return bypasses the Release after the loop, so the reference is dropped here.
            pFile->Release();
            state.SkipWithError("the reader refused the file");
            return;
        }
        // Set only after the headers are through. The count ignores the argument and adds up over
        // all rounds, as the rate is taken over the whole run.
        run.m_pResponse->m_onPacket = [&packets](uint16_t) { ++packets; };
        run.Play();
        run.m_pResponse->m_packets.clear();
    }
    pFile->Release();
    state.counters["packets/s"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AsfReaderPackets)->Unit(benchmark::kMillisecond);

// A borrowed view of the bytes with the read position that BenchRead and BenchSeek share.
struct BenchMemory {
    const AsfByteVector* bytes;
    int64_t position;
};

// Copies what is left, up to size, and moves the position on. With 100 bytes, position 90 and size
// 32, it returns 10, and the next call returns AVERROR_EOF. A position beyond the end gives a
// negative remainder and also ends the stream.
int BenchRead(void* opaque, uint8_t* buffer, int size)
{
    auto* memory = static_cast<BenchMemory*>(opaque);
    const int64_t left = int64_t(memory->bytes->size()) - memory->position;
    if (left <= 0)
        return AVERROR_EOF;
    const int n = int(std::min<int64_t>(size, left));
    std::memcpy(buffer, memory->bytes->data() + memory->position, size_t(n));
    memory->position += n;
    return n;
}

int64_t BenchSeek(void* opaque, int64_t offset, int whence)
{
    auto* memory = static_cast<BenchMemory*>(opaque);
    // A query for the size, which must leave the position alone.
    if (whence == AVSEEK_SIZE)
        return int64_t(memory->bytes->size());
    // SEEK_SET needs no adjustment. With 100 bytes, SEEK_END and offset -10 give position 90.
    if (whence == SEEK_CUR)
        offset += memory->position;
    else if (whence == SEEK_END)
        offset += int64_t(memory->bytes->size());
    memory->position = offset;
    return offset;
}

void BM_FFmpegAsfDemuxerPackets(benchmark::State& state)
{
    const AsfByteVector& bytes = BenchFile();
    int64_t packets = 0;
    for (auto _ : state) {
        BenchMemory memory{&bytes, 0};
        // The buffer must come from av_malloc, because libavformat may free it and put another in
        // its place.
        auto* buffer = static_cast<uint8_t*>(av_malloc(65536));
        AVIOContext* io = avio_alloc_context(buffer, 65536, 0, &memory, &BenchRead, nullptr, &BenchSeek);
        AVFormatContext* format = avformat_alloc_context();
        // With pb set before opening, libavformat treats the I/O context as the caller's, and
        // avformat_close_input leaves it to be freed below.
        format->pb = io;
        if (avformat_open_input(&format, nullptr, av_find_input_format("asf"), nullptr) < 0) {
            state.SkipWithError("FFmpeg refused the file");
            return;
        }
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            ++packets;
            // The packet struct is used again, so its data reference is dropped before the next
            // read.
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&format);
        // Freed through io, since the buffer may no longer be the one allocated above. This must
        // come before avio_context_free, which does not free the buffer.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    state.counters["packets/s"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FFmpegAsfDemuxerPackets)->Unit(benchmark::kMillisecond);

}  // namespace
