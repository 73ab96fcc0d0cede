#pragma once

// Produces one segment at a time on the segmenter's transmuxing queue: reads the source's packets
// between the segment's cut point and the next, re-times them, converts H.264 to Annex B when needed and
// writes them through the transport stream muxer into a file, memory, or memory in chunks.
// A request for the segment after the last successful one continues where that one stopped; the same
// segment again is rebuilt from the recovery state saved in its cut point and comes out identical; any
// other jump makes the segment before it first, unsent, and continues from there. Each segment starts
// the transport stream afresh, so its bytes are a function of its index alone.

#include <cstdint>
#include <memory>
#include <optional>

#include "app/HLSProxy/KZFFmpegBitstreamFilter.h"
#include "app/HLSProxy/KZFFmpegDemuxer.h"
#include "app/HLSProxy/KZFFmpegMuxer.h"
#include "app/HLSProxy/KZFFmpegOutputPacketQueue.h"
#include "app/HLSProxy/KZFFmpegRAMTransferOutputContext.h"
#include "app/HLSProxy/KZFFmpegSegmentTransferSynchronizer.h"
#include "app/HLSProxy/KZFFmpegTimingFilter.h"
#include "app/HLSProxy/KZTimepointManager.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_url.h"

class KZFFmpegTransmuxer {
public:
    KZFFmpegTransmuxer(NSURL sourceURL, std::shared_ptr<KZTimepointManager> timepointManager, KZFFmpegDemuxerPtr demuxer);

    // A key frame (of the video stream, when there is one) shown at or after the cut point's position,
    // so that every segment opens with a picture that decodes alone. The presentation time decides:
    // with B-frames a key frame is decoded before it is shown, and its DTS may lie just before the
    // position that its PTS reaches.
    bool canCutAtInputPacket(const KZFFmpegPacket& packet, const KZTimepoint& targetTimepoint) const;
    // H.264 whose packet does not begin with a 4-byte start code.
    static bool needH264ToAnnexBFilterForStream(const AVStream* stream, const AVPacket* packet);
    bool createH264ToAnnexBFilterWithError(NSErrorPtr* error);

    // The completion gets (transfer ID, output URL, final flag, data, chunk index, error), always
    // asynchronously on the completion queue; chunks before the final one in chunked mode.
    bool transmuxSegment(std::uint32_t index, const std::optional<NSURL>& outputURL, bool deliverChunks,
                         const KZFFmpegSegmentTransferSynchronizerPtr& transferSynchronizer,
                         const std::weak_ptr<KZFFmpegDemuxerDelegate>& demuxerDelegate, const DispatchQueuePtr& completionQueue,
                         const KZFFmpegChunkHandler& completion);

    int lastTransmuxedSegmentIndex() const { return lastTransmuxedSegmentIndex_; }
    bool lastTransmuxedSegmentSuccess() const { return lastTransmuxedSegmentSuccess_; }
    // Whether the last transmux had to seek (it did not continue from the segment before).
    bool lastTransmuxSought() const { return lastTransmuxSought_; }
    const KZFFmpegDemuxerPtr& demuxer() const { return demuxer_; }

private:
    struct Segment;
    bool prepare(Segment& segment, NSErrorPtr* error);
    bool runPacketLoop(Segment& segment, NSErrorPtr* error);
    bool processPacket(const KZFFmpegPacket& packet, bool fence, NSErrorPtr* error);
    // One segment from the state the last one left (continued, again from its saved state, or afresh);
    // after a jump it counts as sought whatever it continued from.
    bool transmuxOne(std::uint32_t index, const std::optional<NSURL>& outputURL, bool deliverChunks,
                     const KZFFmpegSegmentTransferSynchronizerPtr& transferSynchronizer,
                     const std::weak_ptr<KZFFmpegDemuxerDelegate>& demuxerDelegate, const DispatchQueuePtr& completionQueue,
                     const KZFFmpegChunkHandler& completion, bool afterJump);

    const NSURL sourceURL_;
    const std::shared_ptr<KZTimepointManager> timepointManager_;
    KZFFmpegDemuxerPtr demuxer_;
    std::shared_ptr<KZFFmpegTimingFilter> timingFilter_ = std::make_shared<KZFFmpegTimingFilter>();
    bool needFilterH264_ = false;
    KZFFmpegBitstreamFilterPtr filterH264_;
    KZFFmpegOutputPacketQueue outputPacketQueue_;
    KZFFmpegMuxerPtr muxer_;
    int lastTransmuxedSegmentIndex_ = -1;
    bool lastTransmuxedSegmentSuccess_ = false;
    bool lastTransmuxSought_ = false;
    std::uint32_t maxOutputByteLength_ = 0;
};
