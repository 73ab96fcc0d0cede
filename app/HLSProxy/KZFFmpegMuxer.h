#pragma once

// The transport stream muxer of the segmenter. FFmpeg only demuxes: the bytes are written by the
// project's own `KZMpegTSWriter`, whose whole state is a plain struct, so the muxer snapshot is a copy.
// The muxer copies one video and one audio stream without decoding, writes packets one by one (the
// output packet queue interleaves them) and switches its output between segments while it stays open,
// with its continuity counters. An output is a file, memory, memory handed over in chunks, or nothing.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "app/HLSProxy/KZFFmpegRAMTransferOutputContext.h"
#include "app/HLSProxy/KZMpegTSWriter.h"
#include "platform/foundation/ns_error.h"

// An output stream: what the timestamp filter and the queue need of it, and the last DTS written (the
// strict monotonic limit of the next one).
struct KZFFmpegOutputStream {
    int index = 0;
    AVMediaType mediaType = AVMEDIA_TYPE_UNKNOWN;
    AVRational timeBase{1, 90000};
    AVStream* sourceStream = nullptr;
    std::int64_t lastDTS = AV_NOPTS_VALUE;
    // A copy of the source's parameters; the H.264 filter state refers to its extradata.
    AVCodecParameters* codecpar = nullptr;
};

class KZFFmpegMpegTSMuxerSnapshot {
public:
    KZMpegTSWriterState tsWrite;
    int numServices = 1;
    int numWriteStreams = 0;
    // Each output stream's last DTS.
    std::vector<std::int64_t> lastDTS;
};

using KZFFmpegMpegTSMuxerSnapshotPtr = std::shared_ptr<KZFFmpegMpegTSMuxerSnapshot>;

class KZFFmpegMuxer {
public:
    KZFFmpegMuxer() = default;
    KZFFmpegMuxer(const KZFFmpegMuxer&) = delete;
    KZFFmpegMuxer& operator=(const KZFFmpegMuxer&) = delete;
    ~KZFFmpegMuxer() { close(); }

    bool openWithSourceVideoStream(AVStream* sourceVideoStream, AVStream* sourceAudioStream, NSErrorPtr* error);
    KZFFmpegOutputStream* outputStreamFromSourceStream(const AVStream* sourceStream);
    KZFFmpegOutputStream* videoStream() const { return videoStream_.get(); }
    KZFFmpegOutputStream* audioStream() const { return audioStream_.get(); }
    bool isOpen() const { return open_; }

    // With a path: a file there; without: memory, handed to the handler in chunks when one is given.
    bool openOutputContextWithPath(const std::optional<std::string>& path, KZFFmpegChunkHandler completionHandler,
                                   DispatchQueuePtr completionQueue, KZFFmpegSegmentTransferSynchronizerPtr transferSynchronizer,
                                   bool outputEnabled, std::uint32_t expectedPayloadByteLength, NSErrorPtr* error);
    // A sink that accepts and drops every byte.
    bool openNullOutputContextWithError(NSErrorPtr* error);
    // The memory not yet delivered (none for a file or no output).
    std::optional<NSData> closeOutputContext();

    // Tables go out again before the next packet; with the header the writer starts afresh.
    bool beginWritingWithHeader(bool header, NSErrorPtr* error);
    // A packet of an output stream, its timestamps in 90 kHz.
    bool writePacket(const AVPacket& packet, NSErrorPtr* error);
    bool endWritingWithTrailer(bool trailer, NSErrorPtr* error);
    bool writeTrailerWithError(NSErrorPtr* error);

    KZFFmpegMpegTSMuxerSnapshotPtr generateMpegTSMuxerSnapshot(NSErrorPtr* error) const;
    bool applyMpegTSMuxerSnapshot(const KZFFmpegMpegTSMuxerSnapshot& snapshot, NSErrorPtr* error);
    void dumpMpegTSMuxerStates() {}

    std::uint32_t nextChunkIndex() const { return nextChunkIndex_; }
    void close();

private:
    bool allocateStream(AVStream* source, std::unique_ptr<KZFFmpegOutputStream>& stream, NSErrorPtr* error);
    void writeBytes(const std::uint8_t* bytes, std::size_t size);

    bool open_ = false;
    bool needMpegTSCleanup_ = false;
    KZMpegTSWriter writer_;
    std::vector<KZMpegTSStreamConfig> configs_;
    std::unique_ptr<KZFFmpegOutputStream> videoStream_, audioStream_;
    std::unique_ptr<KZFFmpegRAMTransferOutputContext> ramTransferOutputContext_;
    std::FILE* file_ = nullptr;
    bool fileFailed_ = false;
    std::uint32_t nextChunkIndex_ = 0;
};

using KZFFmpegMuxerPtr = std::shared_ptr<KZFFmpegMuxer>;
