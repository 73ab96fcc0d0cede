/*
 * Copies one segment's input packets into a transport stream without re-encoding them. A transmux
 * either reads straight on from the segment before or seeks, prepares input and output, copies
 * packets up to the next segment's cut and queues the completion. Demuxer, muxer, packet queue and
 * filters outlive a call, so the index and success of the last transmux decide what may be reused.
 * Snapshots stored on the next segment's timepoint allow that segment to be made again later from
 * the same state.
 */
#include "app/HLSProxy/KZFFmpegTransmuxer.h"

#include "app/HLSProxy/KZFFmpegSegmenterError.h"
#include "app/MediaSupport/KZFFmpegUtils.h"

// What one transmux decided before its packet loop.
struct KZFFmpegTransmuxer::Segment {
    std::uint32_t index = 0;
    // The segment runs from tp to next, which is null for the last segment. seekPoint is where the
    // demuxer is sent; it differs from tp when a snapshot names another packet to resume at.
    KZTimepointPtr tp, next, seekPoint;
    // restore is only set together with seek: it means that the segment transmuxed last is made
    // once more.
    bool seek = false, restore = false, endOfFile = false;
    std::int64_t highPassDTS = AV_NOPTS_VALUE;
    std::optional<NSURL> outputURL;
    bool deliverChunks = false;
    KZFFmpegSegmentTransferSynchronizerPtr sync;
    std::weak_ptr<KZFFmpegDemuxerDelegate> delegate;
    DispatchQueuePtr completionQueue;
    KZFFmpegChunkHandler completion;
};

KZFFmpegTransmuxer::KZFFmpegTransmuxer(NSURL sourceURL, std::shared_ptr<KZTimepointManager> timepointManager,
                                       KZFFmpegDemuxerPtr demuxer)
    : sourceURL_(std::move(sourceURL)), timepointManager_(std::move(timepointManager)), demuxer_(std::move(demuxer)) {}

// In a source with video only a video key frame can start a segment; without video, a key packet
// of another stream will do. For a target of 10 s, a key frame shown at 9.96 s is refused and one
// at 10.04 s is taken.
bool KZFFmpegTransmuxer::canCutAtInputPacket(const KZFFmpegPacket& packet, const KZTimepoint& targetTimepoint) const {
    if (demuxer_ && demuxer_->videoStream() && !packet.isVideo()) return false;
    if (!packet.isKeyframe()) return false;
    const AVPacket* input = packet.avPacket();
    // The time shown decides, as a key frame in a B-frame stream can have a DTS before the cut:
    // PTS 10.0 with DTS 9.92 still meets a 10 s target. The DTS only serves when there is no PTS.
    const std::int64_t shown = input->pts != AV_NOPTS_VALUE ? input->pts : input->dts;
    return KZFFmpegUtils::secsFromTimestamp(shown, packet.timeBase()) >= targetTimepoint.dtsPositionSecs;
}

bool KZFFmpegTransmuxer::needH264ToAnnexBFilterForStream(const AVStream* stream, const AVPacket* packet) {
    if (!stream || !stream->codecpar || !packet || stream->codecpar->codec_id != AV_CODEC_ID_H264) return false;
    // A packet this short cannot hold a start code and a payload, so it does not count as Annex B.
    if (packet->size <= 4) return true;
    const std::uint8_t* d = packet->data;
    // Only a leading 00 00 00 01 counts as Annex B. A packet opening with 00 00 02 1A, a length of
    // 538 bytes, needs the filter.
    return !(d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1);
}

bool KZFFmpegTransmuxer::createH264ToAnnexBFilterWithError(NSErrorPtr* error) {
    // Does nothing when the filter is not needed or already exists, so prepare and each video
    // packet can both call it. The need may only show once packets are read.
    if (needFilterH264_ && !filterH264_) {
        filterH264_ = KZFFmpegBitstreamFilter::initWithName("h264_mp4toannexb", error);
        if (!filterH264_) return false;
    }
    return true;
}

// The input comes first because the muxer is opened from the demuxer's streams. A false return can
// leave the output half set up; transmuxOne then drops the muxer and the filter.
bool KZFFmpegTransmuxer::prepare(Segment& s, NSErrorPtr* error) {
    // Input.
    if (!demuxer_) {
        auto demuxer = std::make_shared<KZFFmpegDemuxer>(s.delegate);
        if (!demuxer->openInputFile(sourceURL_, error)) return false;
        // Kept only once the file is open, so after a failure the next transmux tries to open it
        // again.
        demuxer_ = std::move(demuxer);
    }
    // Position.
    s.seekPoint = s.tp;
    if (s.seek) {
        if (s.restore && s.tp && s.tp->savedOutputPacketQueueSnapshot && s.tp->savedOutputPacketQueueSnapshot->isValid()) {
            const auto& snapshot = *s.tp->savedOutputPacketQueueSnapshot;
            // The saved queue state names the packet to resume at, which replaces the segment's
            // own start as the seek target. Without a valid snapshot the seek goes to that start.
            s.seekPoint = KZTimepoint::initWithDTS(snapshot.seekDTS, snapshot.seekStreamIndex);
            s.highPassDTS = snapshot.startingDTS;
        }
        if (!demuxer_->seekToTimepoint(s.seekPoint.get(), true, error)) return false;
    }
    // Output.
    if (!muxer_) {
        auto muxer = std::make_shared<KZFFmpegMuxer>();
        if (!muxer->openWithSourceVideoStream(demuxer_->videoStream(), demuxer_->audioStream(), error)) return false;
        muxer_ = std::move(muxer);
    }
    std::optional<std::string> path;
    if (s.outputURL) path = s.outputURL->path();
    if (!muxer_->openOutputContextWithPath(path, s.deliverChunks ? s.completion : nullptr,
                                           s.deliverChunks ? s.completionQueue : nullptr,
                                           s.deliverChunks ? s.sync : nullptr, true, maxOutputByteLength_, error))
        return false;
    // Every segment starts the transport stream afresh (counters from 0, tables first), so that its
    // bytes do not depend on the segment written before it.
    if (!muxer_->beginWritingWithHeader(true, error)) return false;
    outputPacketQueue_.configureWithMuxer(*muxer_, s.restore, s.highPassDTS);
    if (!createH264ToAnnexBFilterWithError(error)) return false;
    // Only a restored segment needs the saved filter state. When reading straight on, the live
    // filter still holds it.
    if (filterH264_ && s.seek && s.restore && s.tp && s.tp->savedH264Snapshot && muxer_->videoStream() &&
        !s.tp->savedH264Snapshot->applyToBitstreamFilter(filterH264_.get(), muxer_->videoStream()->codecpar, error))
        return false;
    return true;
}

bool KZFFmpegTransmuxer::processPacket(const KZFFmpegPacket& packet, bool fence, NSErrorPtr* error) {
    const AVPacket& input = *packet.avPacket();
    AVStream* stream = packet.avStream();
    KZFFmpegOutputStream* outputStream = muxer_->outputStreamFromSourceStream(stream);
    // Packets of streams that have no output are skipped and count as success.
    if (!outputStream) return true;
    // This must come before the timing is applied, which reads the clock for a packet without a
    // DTS.
    timingFilter_->updateStreamTimingFromInputPacket(input, *stream);
    AVPacket* output = av_packet_alloc();
    if (!output) {
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "Failed to allocate packet memory", AVERROR(ENOMEM));
        return false;
    }
    timingFilter_->applyTimingFromInputPacket(input, *stream, *output, *outputStream);
    output->flags = input.flags;
    // Stream copy: the payload is the input's (no parser changes payloads of the codecs chosen).
    output->buf = input.buf ? av_buffer_ref(input.buf) : nullptr;
    // The output points at the input's bytes, and the buffer reference taken above keeps them
    // alive without a copy.
    output->data = input.data;
    output->size = input.size;
    output->stream_index = outputStream->index;
    bool ok = true;
    if (packet.isVideo() && needFilterH264_)
        ok = createH264ToAnnexBFilterWithError(error) && filterH264_->filterPacket(*output, *outputStream->codecpar, error);
    if (ok) ok = outputPacketQueue_.insertOutputPacket(*output, outputStream, input, fence, *muxer_, error);
    // Failures of the filter or the queue are carried in ok rather than returned at once, so that
    // the packet is freed on every path from here.
    av_packet_free(&output);
    return ok;
}

bool KZFFmpegTransmuxer::runPacketLoop(Segment& s, NSErrorPtr* error) {
    // Only after a seek are leading packets dropped, as the demuxer may land before the segment's
    // first packet.
    bool skipping = s.seek && s.seekPoint;
    bool fence = false;
    for (;;) {
        // The cut alone does not end the loop: reading goes on while the queue still needs
        // trailing packets. A cancelled or timed-out transfer also returns true here, and
        // transmuxOne turns that into a failure through interrupted().
        if (!s.sync->shouldContinueTransfer() || s.endOfFile || (fence && !outputPacketQueue_.needTrailingPacket())) return true;
        KZFFmpegPacketPtr packet;
        bool endOfFile = false;
        if (!demuxer_->readPacket(&packet, &endOfFile, error)) {
            // A false result without the end-of-file flag is a real read error.
            if (!endOfFile) return false;
            s.endOfFile = true;
            fence = true;
            continue;
        }
        const AVPacket& input = *packet->avPacket();
        // Once set, the need for the filter stays set; packets dropped after a seek are examined
        // too.
        if (packet->isVideo() && !needFilterH264_) needFilterH264_ = needH264ToAnnexBFilterForStream(packet->avStream(), &input);
        bool drop = false;
        if (skipping) {
            bool first;
            if (s.restore && s.seekPoint->isExact()) {
                // Three ways to find the first packet: the snapshot's resume point when restoring,
                // the exact start when it is known, and otherwise the first key frame shown at or
                // after the target, which is then recorded in the timepoint.
                first = s.seekPoint->matchesPacket(*packet);
            } else if (s.tp->isExact()) {
                first = s.tp->matchesPacket(*packet);
            } else {
                first = canCutAtInputPacket(*packet, *s.tp);
                if (first) s.tp->updateFromPacket(input, packet->timeBase());
            }
            skipping = !first;
            // Dropped packets never reach processPacket, so they do not move the timing filter's
            // clocks.
            drop = !first;
        }
        // Once the fence is up no second cut is looked for, and a packet without a DTS is never
        // taken as one.
        if (!fence && s.next && input.dts != AV_NOPTS_VALUE) {
            bool cut;
            if (s.next->isExact()) {
                cut = s.next->matchesPacket(*packet);
            } else {
                cut = canCutAtInputPacket(*packet, *s.next);
                if (cut) s.next->updateFromPacket(input, packet->timeBase());
            }
            if (cut) {
                // Sound is made sample-exact afresh from the cut on, as a segment that starts here after a
                // seek does: a rounding carried from the segments before would depend on which came first.
                timingFilter_->audioRescaleDeltaLast = AV_NOPTS_VALUE;
                // Cloned before the cut packet is processed, so the copy holds the clocks as they
                // stand just before the next segment's first packet.
                s.next->savedTimingFilter = timingFilter_->clone();
                // The cut packet itself still goes to the queue below, already marked with the
                // fence.
                fence = true;
            }
        }
        if (!drop && !processPacket(*packet, fence, error)) return false;
    }
}

bool KZFFmpegTransmuxer::transmuxSegment(std::uint32_t index, const std::optional<NSURL>& outputURL, bool deliverChunks,
                                         const KZFFmpegSegmentTransferSynchronizerPtr& transferSynchronizer,
                                         const std::weak_ptr<KZFFmpegDemuxerDelegate>& demuxerDelegate,
                                         const DispatchQueuePtr& completionQueue, const KZFFmpegChunkHandler& completion) {
    // With segment 4 made last and successfully, 5 reads on, 4 is made again, and 9 is a jump that
    // makes 8 first. After a failed 4, a request for 5 counts as a jump as well.
    const bool continues = lastTransmuxedSegmentSuccess_ && static_cast<std::int64_t>(index) == lastTransmuxedSegmentIndex_ + 1;
    const bool again = index != 0 && static_cast<std::int64_t>(index) == lastTransmuxedSegmentIndex_;
    if (continues || again || index == 0)
        return transmuxOne(index, outputURL, deliverChunks, transferSynchronizer, demuxerDelegate, completionQueue, completion,
                           false);
    // A jump: the segment before is made first and dropped, so that this one starts from what that one
    // leaves (the packets it carries past the cut, its timing) as it does when the two are read in turn.
    transmuxOne(index - 1, std::nullopt, false, transferSynchronizer, demuxerDelegate, completionQueue, nullptr, true);
    // The result of the segment before is ignored: if it failed, this call does not read on but
    // seeks to its own start.
    return transmuxOne(index, outputURL, deliverChunks, transferSynchronizer, demuxerDelegate, completionQueue, completion, true);
}

bool KZFFmpegTransmuxer::transmuxOne(std::uint32_t index, const std::optional<NSURL>& outputURL, bool deliverChunks,
                                     const KZFFmpegSegmentTransferSynchronizerPtr& transferSynchronizer,
                                     const std::weak_ptr<KZFFmpegDemuxerDelegate>& demuxerDelegate,
                                     const DispatchQueuePtr& completionQueue, const KZFFmpegChunkHandler& completion,
                                     bool afterJump) {
    Segment s;
    s.index = index;
    s.outputURL = outputURL;
    s.deliverChunks = deliverChunks;
    s.sync = transferSynchronizer;
    s.delegate = demuxerDelegate;
    s.completionQueue = completionQueue ? completionQueue : DispatchQueue::global();
    s.completion = completion;
    s.tp = timepointManager_->startingTimepointForSegment(index);
    // With 3 segments, index 2 gets no next timepoint, so its loop runs to the end of the file.
    if (static_cast<std::int32_t>(index) + 1 < timepointManager_->numberOfSegments)
        s.next = timepointManager_->startingTimepointForSegment(index + 1);

    // How the segment continues.
    if (lastTransmuxedSegmentSuccess_ && static_cast<std::int64_t>(index) == lastTransmuxedSegmentIndex_ + 1) {
        // The snapshots of the segment before can go, as only the segment made last is ever
        // restored. Those for this index stay in case it is requested again.
        if (index >= 1) timepointManager_->discardRecoverySnapshotsForSegment(index - 1);
    } else {
        // The state left by another position would spoil the new start, so it is cleared before
        // any snapshot is put back. The demuxer stays open and is repositioned in prepare.
        filterH264_.reset();
        timingFilter_->reset();
        outputPacketQueue_.reset();
        s.restore = index != 0 && static_cast<std::int64_t>(index) == lastTransmuxedSegmentIndex_;
        if (s.restore) {
            // A clone is used so that the saved filter stays unchanged for a further repeat.
            if (s.tp && s.tp->savedTimingFilter) timingFilter_ = s.tp->savedTimingFilter->clone();
        } else {
            timepointManager_->discardAllRecoverySnapshots();
        }
        muxer_.reset();
        s.seek = true;
    }
    // A jump is reported as a seek even when this call itself read straight on from the segment
    // made just before it.
    lastTransmuxSought_ = s.seek || afterJump;

    NSErrorPtr error;
    bool success = prepare(s, &error) && runPacketLoop(s, &error);
    if (success && s.sync->interrupted()) success = false;
    if (success && s.endOfFile) {
        // At the end of the file no cut follows that would release the queued packets, so they are
        // written out here. A segment that stays empty is an error.
        if (!outputPacketQueue_.writeAllPackets(*muxer_, &error)) {
            success = false;
        } else if (outputPacketQueue_.numWrittenPackets() == 0) {
            KZEmitError(&error, KZFFmpegSegmenterErrorInternal, "No packets in the segment", 0);
            success = false;
        }
    }
    std::optional<NSData> data;
    std::uint32_t chunkIndex = 0;
    if (success) {
        success = muxer_->endWritingWithTrailer(s.endOfFile, &error);
        data = muxer_->closeOutputContext();
        chunkIndex = muxer_->nextChunkIndex();
        // The largest segment so far is remembered and passed along when the next output is
        // opened.
        if (data && data->size() > maxOutputByteLength_) maxOutputByteLength_ = static_cast<std::uint32_t>(data->size());
    }
    if (success && s.next) {
        // Taken before the cleanup below, while queue and filter still hold what the next segment
        // starts from. The two snapshots are stored together or not at all, and a missing one
        // fails the segment.
        auto queueSnapshot = outputPacketQueue_.generateSnapshot();
        KZFFmpegH264FilterSnapshotPtr h264Snapshot;
        if (filterH264_ && muxer_->videoStream())
            h264Snapshot = KZFFmpegH264FilterSnapshot::initWithBitstreamFilter(filterH264_.get(), muxer_->videoStream()->codecpar, &error);
        if (!queueSnapshot || (filterH264_ && !h264Snapshot)) {
            success = false;
        } else {
            s.next->savedOutputPacketQueueSnapshot = queueSnapshot;
            s.next->savedH264Snapshot = h264Snapshot;
        }
    }
    // An error reported by a step that otherwise succeeded fails the segment too.
    if (success && error) success = false;
    if (!error && s.sync->timeoutExpired()) KZEmitError(&error, KZFFmpegSegmenterErrorInternal, "Wait timeout expired", 0);
    // An earlier error is kept, a timeout has its own text, and a cancel is left without an error.
    if (!success && !error && !s.sync->isCanceled()) KZEmitError(&error, KZFFmpegSegmenterErrorInternal, "Internal error", 0);
    // Recorded after a failure as well, so asking for the same index again takes the restore path.
    lastTransmuxedSegmentIndex_ = static_cast<int>(index);
    lastTransmuxedSegmentSuccess_ = success;
    // Nothing can continue from a failed segment or from the last one, so the next transmux builds
    // its output and filter afresh.
    if (!success || s.endOfFile) {
        outputPacketQueue_.reset();
        muxer_.reset();
        filterH264_.reset();
    }
    if (!success) {
        data.reset();
        chunkIndex = 0;
    }

    // Delivery, under the synchronizer's lock so that a cancel and the delivery exclude each other.
    std::lock_guard lock(s.sync->lock());
    // A cancelled transfer gets no completion call at all.
    if (!s.sync->isCanceled()) {
        std::optional<NSURL> url = success ? s.outputURL : std::nullopt;
        const std::uint64_t transferID = s.sync->transferID();
        // The block holds its own copies of the results and does not refer to the transmuxer,
        // which may move on to another segment before the block runs.
        s.completionQueue->async([completion, transferID, url, data = std::move(data), chunkIndex, error] {
            if (completion) completion(transferID, url, true, data, chunkIndex, error);
        });
    }
    return success;
}
