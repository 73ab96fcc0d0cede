#pragma once

// The HLS proxy's segmenter: opens the media with FFmpeg, places approximate cut points every target
// duration, reports the segment count and durations before any byte is remuxed, and then produces each
// segment on request on one serial queue (one segment at a time), as a file or in memory, whole or in
// chunks.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/HLSProxy/KZFFmpegDemuxer.h"
#include "app/HLSProxy/KZFFmpegRAMTransferOutputContext.h"
#include "app/HLSProxy/KZFFmpegSegmentTransferSynchronizer.h"
#include "app/HLSProxy/KZFFmpegTransmuxer.h"
#include "app/HLSProxy/KZHLSSegmenter.h"
#include "app/HLSProxy/KZTimepointManager.h"
#include "platform/dispatch/queue.h"

class KZFFmpegHLSSegmenter : public KZHLSSegmenter, public KZFFmpegDemuxerDelegate {
public:
    static bool canSegmentAsset(const KZAsset& asset, bool ignoreCodecInfo);

    // In memory and in chunks, file mode's folder the temporary folder.
    KZFFmpegHLSSegmenter(NSURL url, double targetDuration);
    KZFFmpegHLSSegmenter(NSURL url, double targetDuration, std::string segmentDirectory, bool ramTransfer, bool chunkedTransfer);
    ~KZFFmpegHLSSegmenter() override;

    bool shouldInterruptDemuxer(KZFFmpegDemuxer& demuxer) override;

    bool retrieveMediaInfo(NSErrorPtr* error) override;
    void segmentWithCompletion(KZHLSSegmentationCompletion completion) override;
    void cancelSegmentation() override;
    // The segment's duration in seconds (1 for a file of unknown length); std::out_of_range with
    // "Segment index out of range." for an index at or past the segment count.
    double durationForSegment(std::uint32_t index) override;
    bool willReturnURLForSegment() override { return !ramTransfer_; }
    void dataForSegment(std::uint32_t index, KZHLSSegmentPreparation preparation, KZHLSSegmentDataCompletion completion) override;
    bool canDeliverSegmentChunks() override { return ramTransfer_ && chunkedTransfer_; }
    void chunksForSegment(std::uint32_t index, KZHLSSegmentPreparation preparation, KZHLSSegmentChunkCompletion completion) override;
    void requestNextChunkForTransferID(KZHLSTransferID transferID) override;
    void cancelDataTransferForTransferID(KZHLSTransferID transferID) override;
    void cancelAllDataTransfers() override;

    KZFFmpegSegmentTransferSynchronizerPtr createTransferSynchronizerForSegment(std::uint32_t index, NSErrorPtr* error);
    void releaseTransferSynchronizerForTransferID(KZHLSTransferID transferID);
    void cancelAllTransmuxingOperations();
    void continueTransmuxingForTransferID(KZHLSTransferID transferID);
    void cancelTransmuxingForTransferID(KZHLSTransferID transferID);
    void prepareForTransmuxingOfSegment(std::uint32_t index, bool deliverChunks, KZHLSSegmentPreparation preparation,
                                        KZFFmpegChunkHandler completion);
    // segmentDirectory / (the source's name without extension, reduced to a safe file name) + "_%05d.ts".
    NSURL segmentURLFromSourceURL(const NSURL& sourceURL, std::uint32_t segmentIndex) const;
    void generateApproximateCutpoints();
    std::vector<double> generateSegmentDurations() const;

    // How long a producer waits for the consumer to ask for the next chunk, in all and per slice.
    void setTransferWaits(std::chrono::milliseconds wait, std::chrono::milliseconds slice);
    // Tests' view of the segmentation and of the transmuxer (none before the first segment request).
    std::shared_ptr<KZTimepointManager> timepointManager() const { return timepointManager_; }
    const std::vector<double>& segmentDurations() const { return segmentDurations_; }
    std::shared_ptr<KZFFmpegTransmuxer> transmuxer() const { return transmuxer_; }
    const DispatchQueuePtr& transmuxingQueue() const { return transmuxingQueue_; }
    // The next transfer ID (tests start it near the wrap).
    void setNextTransferID(std::uint64_t transferID);

private:
    std::shared_ptr<KZFFmpegHLSSegmenter> self();
    // Runs the action on a registered transfer under both locks (and then forgets it when asked); false
    // for an ID that is not registered.
    bool withRegisteredTransfer(KZHLSTransferID transferID, const std::function<void(KZFFmpegSegmentTransferSynchronizer&)>& action,
                                bool unregister);

    const std::string segmentDirectory_;
    const bool ramTransfer_;
    const bool chunkedTransfer_;
    std::shared_ptr<KZTimepointManager> timepointManager_;
    std::vector<double> segmentDurations_;
    KZFFmpegDemuxerPtr demuxer_;
    int cutStreamIndex_ = -1;
    std::shared_ptr<KZFFmpegTransmuxer> transmuxer_;
    DispatchQueuePtr transmuxingQueue_;

    std::mutex transferSyncsMutex_;
    std::uint64_t nextTransferID_ = 1;
    std::map<std::uint64_t, KZFFmpegSegmentTransferSynchronizerPtr> transferSyncs_;
    std::chrono::milliseconds transferWait_ = KZFFmpegSegmentTransferSynchronizer::kDefaultWait;
    std::chrono::milliseconds transferWaitSlice_ = KZFFmpegSegmentTransferSynchronizer::kDefaultWaitSlice;

    std::mutex currentTransferMutex_;
    KZFFmpegSegmentTransferSynchronizerPtr currentTransferSync_;

    std::mutex segmentationSync_;
    bool segmentationCanceled_ = false;
    // Two media-information reads never run at once.
    std::mutex mediaInfoMutex_;
};
