/*
 * Turns demuxed H.264, AAC and MPEG audio packets into transport stream bytes. Opening the source
 * streams builds one writer configuration per stream; after that a segment opens an output,
 * begins, writes its packets and ends, and closing the output returns what memory still holds. The
 * writer calls back into writeBytes, which looks up the current output at that moment, so outputs
 * can change while the writer keeps its counters. A file error cannot travel back through that
 * callback, so it is kept in a flag that the packet and end calls report.
 */
#include "app/HLSProxy/KZFFmpegMuxer.h"

#include <cerrno>

#include "app/HLSProxy/KZFFmpegSegmenterError.h"

// Nothing is stored in the muxer until the steps that can fail are over: the configuration is
// appended and the stream handed out together at the end.
bool KZFFmpegMuxer::allocateStream(AVStream* source, std::unique_ptr<KZFFmpegOutputStream>& stream, NSErrorPtr* error) {
    KZMpegTSStreamConfig config;
    const AVCodecParameters* par = source->codecpar;
    switch (par->codec_id) {
    case AV_CODEC_ID_H264: config.kind = KZMpegTSStreamKind::H264; break;
    case AV_CODEC_ID_AAC:
        config.kind = KZMpegTSStreamKind::AAC;
        // The AAC configuration bytes are copied, so the writer configuration does not depend on
        // the source's extradata buffer. Without extradata the configuration stays empty.
        if (par->extradata && par->extradata_size > 0)
            config.audioSpecificConfig.assign(par->extradata, par->extradata + par->extradata_size);
        break;
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3: config.kind = KZMpegTSStreamKind::MP3; break;
    default:
        KZEmitError(error, KZFFmpegSegmenterErrorInternal, "Codec not supported by the transport stream writer", 0);
        return false;
    }
    auto made = std::make_unique<KZFFmpegOutputStream>();
    made->codecpar = avcodec_parameters_alloc();
    if (!made->codecpar) {
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "avformat_new_stream failed to allocate stream", AVERROR(ENOMEM));
        return false;
    }
    if (avcodec_parameters_copy(made->codecpar, par) < 0) {
        // KZFFmpegOutputStream has no destructor that frees codecpar, so dropping the unique_ptr
        // alone would leak it.
        avcodec_parameters_free(&made->codecpar);
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "avcodec_copy_context failed to allocate codec context", AVERROR(ENOMEM));
        return false;
    }
    // The index is the position the configuration is about to take, so it must be read before the
    // push_back. With both streams video gets 0 and audio 1; audio alone gets 0. writePacket
    // passes this index to the writer.
    made->index = static_cast<int>(configs_.size());
    made->mediaType = par->codec_type;
    made->sourceStream = source;
    configs_.push_back(std::move(config));
    stream = std::move(made);
    return true;
}

bool KZFFmpegMuxer::openWithSourceVideoStream(AVStream* sourceVideoStream, AVStream* sourceAudioStream, NSErrorPtr* error) {
    // Reopening starts from nothing, since leftover configurations would shift the stream indexes.
    close();
    // Video goes first, which fixes the stream order. A null source is skipped. If audio fails
    // after video succeeded, close() takes the video stream down again.
    if ((sourceVideoStream && !allocateStream(sourceVideoStream, videoStream_, error)) ||
        (sourceAudioStream && !allocateStream(sourceAudioStream, audioStream_, error))) {
        close();
        return false;
    }
    std::string reason;
    if (!writer_.open(configs_, &reason)) {
        KZEmitError(error, KZFFmpegSegmenterErrorInternal, "Malformed audio configuration: " + reason, 0);
        close();
        return false;
    }
    writer_.serviceName = "Mirovo";
    writer_.serviceProvider = "Tessolan";
    // The callback holds a raw this pointer. It stays valid because the muxer cannot be copied or
    // moved and owns the writer.
    writer_.setOutput([this](const std::uint8_t* bytes, std::size_t size) { writeBytes(bytes, size); });
    open_ = true;
    return true;
}

// Matches by pointer identity. Null means that the muxer does not carry the stream; a returned
// pointer lives until close().
KZFFmpegOutputStream* KZFFmpegMuxer::outputStreamFromSourceStream(const AVStream* sourceStream) {
    if (!sourceStream) return nullptr;
    if (videoStream_ && videoStream_->sourceStream == sourceStream) return videoStream_.get();
    if (audioStream_ && audioStream_->sourceStream == sourceStream) return audioStream_.get();
    return nullptr;
}

void KZFFmpegMuxer::writeBytes(const std::uint8_t* bytes, std::size_t size) {
    // A memory output takes precedence over a file, and with neither the bytes are dropped. After
    // the first short write the file gets no more bytes, so nothing is appended behind a gap.
    if (ramTransferOutputContext_) {
        ramTransferOutputContext_->writeBuffer(bytes, size);
    } else if (file_ && !fileFailed_) {
        if (std::fwrite(bytes, 1, size, file_) != size) fileFailed_ = true;
    }
}

bool KZFFmpegMuxer::openOutputContextWithPath(const std::optional<std::string>& path, KZFFmpegChunkHandler completionHandler,
                                              DispatchQueuePtr completionQueue,
                                              KZFFmpegSegmentTransferSynchronizerPtr transferSynchronizer, bool outputEnabled,
                                              std::uint32_t expectedPayloadByteLength, NSErrorPtr* error) {
    // Any earlier output ends here and its undelivered memory is discarded, so a caller that wants
    // that data must call closeOutputContext() first.
    closeOutputContext();
    if (path) {
        file_ = std::fopen(path->c_str(), "wb");
        fileFailed_ = false;
        if (!file_) {
            // errno is read before the cleanup below, which could overwrite it.
            KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "avio_open failed", AVERROR(errno));
            closeOutputContext();
            return false;
        }
        return true;
    }
    ramTransferOutputContext_ = std::make_unique<KZFFmpegRAMTransferOutputContext>(
        std::move(completionHandler), std::move(completionQueue), std::move(transferSynchronizer), outputEnabled,
        expectedPayloadByteLength);
    return true;
}

bool KZFFmpegMuxer::openNullOutputContextWithError(NSErrorPtr* error) {
    return openOutputContextWithPath(std::nullopt, nullptr, nullptr, nullptr, false, 0, error);
}

std::optional<NSData> KZFFmpegMuxer::closeOutputContext() {
    std::optional<NSData> data;
    if (ramTransferOutputContext_) {
        // The index outlives the context, so nextChunkIndex() still answers after the output is
        // gone.
        nextChunkIndex_ = ramTransferOutputContext_->chunkIndex();
        ramTransferOutputContext_->close();
        data = std::move(ramTransferOutputContext_->data());
        ramTransferOutputContext_.reset();
    }
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    return data;
}

bool KZFFmpegMuxer::beginWritingWithHeader(bool header, NSErrorPtr* error) {
    if (!open_) {
        KZEmitError(error, KZFFmpegSegmenterErrorInternal, "AVFormatContext not opened", 0);
        return false;
    }
    // Without the header the counters and last DTS values continue from the previous segment, and
    // just the tables are sent again.
    if (header) {
        // A fresh header: every counter from the start, every table due.
        std::string reason;
        if (!writer_.open(configs_, &reason)) {
            KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "avformat_write_header failed", AVERROR(EINVAL));
            return false;
        }
        // With no last DTS the new run may start at a lower timestamp than the previous one ended.
        if (videoStream_) videoStream_->lastDTS = AV_NOPTS_VALUE;
        if (audioStream_) audioStream_->lastDTS = AV_NOPTS_VALUE;
        needMpegTSCleanup_ = true;
    }
    writer_.resendTables(true);
    return true;
}

bool KZFFmpegMuxer::writePacket(const AVPacket& packet, NSErrorPtr* error) {
    KZFFmpegOutputStream* stream = nullptr;
    if (videoStream_ && packet.stream_index == videoStream_->index) stream = videoStream_.get();
    if (audioStream_ && packet.stream_index == audioStream_->index) stream = audioStream_.get();
    // A missing timestamp is taken from the other one: PTS 9000 without DTS gives 9000 for both.
    // With both missing, dts stays AV_NOPTS_VALUE and the packet is refused below.
    std::int64_t dts = packet.dts == AV_NOPTS_VALUE ? packet.pts : packet.dts;
    std::int64_t pts = packet.pts == AV_NOPTS_VALUE ? dts : packet.pts;
    std::string reason;
    // The null check must come first, because the writer call reads stream->index.
    if (!stream || dts == AV_NOPTS_VALUE ||
        !writer_.writeAccessUnit(static_cast<std::size_t>(stream->index), packet.data, static_cast<std::size_t>(packet.size),
                                 pts, dts, (packet.flags & AV_PKT_FLAG_KEY) != 0, &reason)) {
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "av_write_frame failed", AVERROR(EINVAL));
        return false;
    }
    stream->lastDTS = dts;
    // The writer can succeed although the file did not take the bytes, so the flag is checked
    // separately.
    if (fileFailed_) {
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "av_write_frame failed", AVERROR(EIO));
        return false;
    }
    return true;
}

bool KZFFmpegMuxer::endWritingWithTrailer(bool trailer, NSErrorPtr* error) {
    // Every access unit went out whole when it was written; only a file has bytes to flush.
    if (file_ && (std::fflush(file_) != 0 || fileFailed_)) {
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "av_write_frame flush failed", AVERROR(EIO));
        return false;
    }
    if (trailer) return writeTrailerWithError(error);
    return true;
}

bool KZFFmpegMuxer::writeTrailerWithError(NSErrorPtr*) {
    // A transport stream has no trailer.
    needMpegTSCleanup_ = false;
    return true;
}

KZFFmpegMpegTSMuxerSnapshotPtr KZFFmpegMuxer::generateMpegTSMuxerSnapshot(NSErrorPtr* error) const {
    if (!open_) {
        KZEmitError(error, KZFFmpegSegmenterErrorInternal, "AVFormatContext not opened", 0);
        return nullptr;
    }
    auto snapshot = std::make_shared<KZFFmpegMpegTSMuxerSnapshot>();
    snapshot->tsWrite = writer_.state();
    snapshot->numWriteStreams = static_cast<int>(writer_.streamCount());
    // Video before audio, absent streams left out: two entries with both streams, one with a
    // single stream. applyMpegTSMuxerSnapshot reads them back in this same order.
    for (const auto* stream : {videoStream_.get(), audioStream_.get()})
        if (stream) snapshot->lastDTS.push_back(stream->lastDTS);
    return snapshot;
}

bool KZFFmpegMuxer::applyMpegTSMuxerSnapshot(const KZFFmpegMpegTSMuxerSnapshot& snapshot, NSErrorPtr* error) {
    if (!open_) {
        KZEmitError(error, KZFFmpegSegmenterErrorInternal, "AVFormatContext not opened", 0);
        return false;
    }
    // The counts are compared before applyState, so a snapshot of another stream layout is refused
    // before it touches the writer. The last DTS values change only after the writer has accepted
    // its state.
    if (snapshot.numWriteStreams != static_cast<int>(writer_.streamCount()) || snapshot.numServices != 1 ||
        snapshot.lastDTS.size() != writer_.streamCount() || !writer_.applyState(snapshot.tsWrite)) {
        KZEmitError(error, KZFFmpegSegmenterErrorInternal, "Failed to apply KZFFmpegMpegTSMuxerSnapshot to AVFormatContext", 0);
        return false;
    }
    std::size_t i = 0;
    for (auto* stream : {videoStream_.get(), audioStream_.get()})
        if (stream) stream->lastDTS = snapshot.lastDTS[i++];
    return true;
}

// Also runs from the destructor and on a half-finished open, so each step copes with something
// that was never set up.
void KZFFmpegMuxer::close() {
    closeOutputContext();
    needMpegTSCleanup_ = false;
    for (auto* stream : {&videoStream_, &audioStream_}) {
        // The parameters are freed by hand before the reset, which would otherwise lose the last
        // pointer to them.
        if (*stream) avcodec_parameters_free(&(*stream)->codecpar);
        stream->reset();
    }
    configs_.clear();
    open_ = false;
}
