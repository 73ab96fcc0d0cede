/*
 * Cuts a media source into numbered transport-stream segments in two phases. Segmentation opens
 * the source, reads its length and streams, and works out cut points, durations and a segment
 * count from these alone. Each later request registers a transfer synchronizer under a new ID and
 * queues a job that transmuxes one segment. Jobs of both phases share the serial transmuxing
 * queue, while next-chunk and cancel calls reach a job from other threads through the synchronizer
 * registry. The first segment job hands the demuxer opened during segmentation to the transmuxer,
 * so segmentation has to come before segment requests.
 */
#include "app/HLSProxy/KZFFmpegHLSSegmenter.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZAssetMetadataKeys.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "app/HLSProxy/KZFFmpegSegmenterError.h"
#include "app/MediaSupport/KZFFmpegUtils.h"
#include "platform/foundation/ns_path_utilities.h"

namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
std::string lowercased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A name that stays one file inside the segment folder: letters, digits, '-', '_' and inner dots.
std::string safeFileName(const std::string& name) {
    std::string safe;
    for (char c : name) {
        // A dot counts as plain only once something precedes it, so ".hidden" becomes "_hidden".
        // The test works on bytes, so a multi-byte character turns into several underscores.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                           (c == '.' && !safe.empty());
        safe += plain ? c : '_';
    }
    return safe.empty() ? "segment" : safe;
}

// A value of the asset as it stands: asking must not make the asset load its values.
std::int64_t knownValue(const KZAsset& asset, const char* key) {
    const auto values = asset.metadata();
    // Missing metadata and a missing key both read as 0; callers cannot tell them apart.
    if (!values) return 0;
    auto found = values->find(key);
    return found == values->end() ? 0 : found->second.integerValue();
}

// Has to be called before hopping to another queue: inside a queued job the current queue would be
// the job's own.
DispatchQueuePtr callerQueue() {
    DispatchQueuePtr queue = DispatchQueue::current();
    return queue ? queue : DispatchQueue::global();
}

}  // namespace

bool KZFFmpegHLSSegmenter::canSegmentAsset(const KZAsset& asset, bool ignoreCodecInfo) {
    const std::string scheme = lowercased(asset.URL().scheme());
    if (scheme != "file" && scheme != "http" && scheme != "https") return false;
    std::int64_t container = knownValue(asset, KZAssetMetadataKeyContainerFileType);
    // Without a known container type the file extension decides, the asset's own one before the
    // URL's.
    if (container == KZContainerFileTypeUnknown)
        container = KZAVMediaUtils::containerTypeFromFileExtension(asset.containerFileExtension().value_or(asset.URL().pathExtension()));
    if (!KZAVMediaUtils::canUseFFmpegDemuxerForContainerType(container)) return false;
    if (ignoreCodecInfo) return true;
    const std::int64_t video = knownValue(asset, KZAssetMetadataKeyVideoCodec), audio = knownValue(asset, KZAssetMetadataKeyAudioCodec);
    // One absent stream is acceptable, but with neither video nor audio there is nothing to
    // segment.
    if (video == KZVideoCodecNone && audio == KZAudioCodecNone) return false;
    return KZAVMediaUtils::canUseFFmpegCodecParserForVideoCodec(video) && KZAVMediaUtils::canUseFFmpegCodecParserForAudioCodec(audio);
}

KZFFmpegHLSSegmenter::KZFFmpegHLSSegmenter(NSURL url, double targetDuration)
    : KZFFmpegHLSSegmenter(std::move(url), targetDuration, NSTemporaryDirectory(), true, true) {}

KZFFmpegHLSSegmenter::KZFFmpegHLSSegmenter(NSURL url, double targetDuration, std::string segmentDirectory, bool ramTransfer,
                                           bool chunkedTransfer)
    : KZHLSSegmenter(std::move(url), targetDuration), segmentDirectory_(std::move(segmentDirectory)), ramTransfer_(ramTransfer),
      chunkedTransfer_(chunkedTransfer), transmuxingQueue_(DispatchQueue::create(KZDispatchQueueNameWithSuffix("KZHLSTransmuxer"))) {
    KZFFmpegUtils::initLibFFmpeg();
    setState(KZHLSSegmenterStateNone);
}

KZFFmpegHLSSegmenter::~KZFFmpegHLSSegmenter() { cancelAllTransmuxingOperations(); }

// Works only while a shared_ptr owns the object, so neither the constructor nor the destructor may
// call it.
std::shared_ptr<KZFFmpegHLSSegmenter> KZFFmpegHLSSegmenter::self() {
    return std::static_pointer_cast<KZFFmpegHLSSegmenter>(shared_from_this());
}

// Polled by the demuxer during its reads. While a segment is being transmuxed its synchronizer
// alone decides; at other times, as when the input is being opened, the segmentation flag does.
// cancelSegmentation therefore does not stop a running transfer through this path.
bool KZFFmpegHLSSegmenter::shouldInterruptDemuxer(KZFFmpegDemuxer&) {
    {
        std::lock_guard lock(currentTransferMutex_);
        if (currentTransferSync_) return !currentTransferSync_->shouldContinueTransfer();
    }
    std::lock_guard lock(segmentationSync_);
    return segmentationCanceled_;
}

bool KZFFmpegHLSSegmenter::retrieveMediaInfo(NSErrorPtr* error) {
    std::lock_guard serialised(mediaInfoMutex_);
    if (error) *error = nullptr;
    // A caller that waited on the mutex finds the state already advanced here and keeps the first
    // caller's result.
    if (state() != KZHLSSegmenterStateNone) return true;
    timepointManager_ = std::make_shared<KZTimepointManager>();
    segmentDurations_.clear();
    auto demuxer = std::make_shared<KZFFmpegDemuxer>(std::weak_ptr<KZFFmpegDemuxerDelegate>(self()));
    // A failed open leaves the state at None, so a later call tries again from the start.
    if (!demuxer->openInputFile(url(), error)) return false;
    timepointManager_->totalDurationSecs = demuxer->totalDurationSecs();
    // Cut points are measured on the video stream when there is one, and on the audio stream only
    // without video.
    cutStreamIndex_ = demuxer->videoStream() ? demuxer->videoStream()->index : demuxer->audioStream()->index;
    demuxer_ = std::move(demuxer);
    setState(KZHLSSegmenterStateMediaInfo);
    return true;
}

// Runs the segmentation at most once with success: when the state is already Segmented, the job
// skips the work and just completes with a null error. A failure puts the state back to None,
// which allows another attempt.
void KZFFmpegHLSSegmenter::segmentWithCompletion(KZHLSSegmentationCompletion completion) {
    DispatchQueuePtr queue = callerQueue();
    auto me = self();
    transmuxingQueue_->async([me, queue, completion = std::move(completion)] {
        NSErrorPtr error;
        const KZHLSSegmenterState state = me->state();
        if (state == KZHLSSegmenterStateNone || state == KZHLSSegmenterStateMediaInfo) {
            if (me->retrieveMediaInfo(&error)) {
                me->setState(KZHLSSegmenterStateSegmenting);
                // Targets under one second count as one second: a 3 s file with a target of 0.25
                // gives three segments, not twelve.
                me->timepointManager_->targetSegmentDurationSecs = std::max(me->targetDuration(), 1.0);
                // The order matters: the cut points set the segment count and the maximum duration
                // that the following steps read.
                me->generateApproximateCutpoints();
                me->segmentDurations_ = me->generateSegmentDurations();
                // Derived from the target, not from the longest actual piece: a 10.5 s file with
                // target 10 has two pieces of 5.25 s and still announces 11.
                me->setTargetDuration(std::ceil(me->timepointManager_->maxSegmentDurationSecs) + 1);
                me->setNumberOfSegments(static_cast<std::uint32_t>(me->timepointManager_->numberOfSegments));
                // Set last, because prepareForTransmuxingOfSegment trusts the segment count as
                // soon as it sees this state.
                me->setState(KZHLSSegmenterStateSegmented);
            } else {
                me->setState(KZHLSSegmenterStateNone);
            }
        }
        // Checking and posting under the lock means that a cancel which returned before this point
        // suppresses the completion altogether. A cancel arriving later does not recall one
        // already posted.
        std::lock_guard lock(me->segmentationSync_);
        if (!me->segmentationCanceled_ && completion) queue->async([completion, error] { completion(error); });
    });
}

void KZFFmpegHLSSegmenter::cancelSegmentation() {
    std::lock_guard lock(segmentationSync_);
    // No method here clears the flag again, so a cancelled segmenter stays cancelled for
    // segmentation.
    segmentationCanceled_ = true;
}

double KZFFmpegHLSSegmenter::durationForSegment(std::uint32_t index) {
    // The second test covers the time when the duration list is still empty or unfilled.
    if (index >= numberOfSegments() || index >= segmentDurations_.size()) throw std::out_of_range("Segment index out of range.");
    // A file of unknown length has one segment, listed as 1 s.
    const double duration = segmentDurations_[index];
    return duration > 0 ? duration : 1.0;
}

// Takes full targets until at most two targets are left, then splits that rest. For 27 s and
// target 10: a cut at 10 leaves 17, which is halved to 8.5, giving a cut at 18.5 and a last piece
// of 8.5. That makes three segments and two cut points, since segment 0 has none.
void KZFFmpegHLSSegmenter::generateApproximateCutpoints() {
    KZTimepointManager& manager = *timepointManager_;
    const double total = manager.totalDurationSecs > 0 ? manager.totalDurationSecs : 0;
    const double target = manager.targetSegmentDurationSecs;
    // Unknown length: a single segment without cut points, which leaves nothing to divide.
    if (total == 0) {
        manager.numberOfSegments = 1;
        manager.maxSegmentDurationSecs = 1.0;
        return;
    }
    manager.maxSegmentDurationSecs = target;
    std::int32_t count = 0;
    double position = 0, remaining = total;
    do {
        if (remaining <= target) {
            ++count;
            break;
        }
        ++count;
        // Halving avoids a tiny tail: 10.5 s becomes 5.25 + 5.25 instead of 10 + 0.5.
        const double step = remaining <= 2 * target ? remaining / 2 : target;
        position += step;
        // The count already includes the piece just finished, so it is the index of the segment
        // that starts here. The position is an estimate; transmuxing later replaces it with the
        // exact packet.
        manager.setStartingTimepoint(KZTimepoint::initWithDTSPositionSecs(position, cutStreamIndex_), static_cast<std::uint32_t>(count));
        remaining = std::max(remaining - step, 0.0);
    } while (remaining > 0);
    manager.numberOfSegments = count;
}

std::vector<double> KZFFmpegHLSSegmenter::generateSegmentDurations() const {
    std::vector<double> durations;
    for (std::int32_t i = 0; i < timepointManager_->numberOfSegments; ++i)
        durations.push_back(timepointManager_->calcDurationForSegment(static_cast<std::uint32_t>(i)));
    return durations;
}

void KZFFmpegHLSSegmenter::setTransferWaits(std::chrono::milliseconds wait, std::chrono::milliseconds slice) {
    // New waits reach only synchronizers created afterwards, since they are passed in at creation.
    std::lock_guard lock(transferSyncsMutex_);
    transferWait_ = wait;
    transferWaitSlice_ = slice;
}

void KZFFmpegHLSSegmenter::setNextTransferID(std::uint64_t transferID) {
    std::lock_guard lock(transferSyncsMutex_);
    nextTransferID_ = transferID;
}

KZFFmpegSegmentTransferSynchronizerPtr KZFFmpegHLSSegmenter::createTransferSynchronizerForSegment(std::uint32_t index,
                                                                                                 NSErrorPtr* error) {
    std::lock_guard lock(transferSyncsMutex_);
    auto sync = KZFFmpegSegmentTransferSynchronizer::initWithTransferID(nextTransferID_, index, error, transferWait_,
                                                                        transferWaitSlice_);
    if (sync) transferSyncs_[nextTransferID_] = sync;
    // ID 0 is skipped on wrap-around because a preparation handler receives 0 when no transfer
    // could be created.
    if (++nextTransferID_ == 0) nextTransferID_ = 1;
    return sync;
}

// Locks are taken registry first, then synchronizer, as in cancelAllTransmuxingOperations; the
// reverse order could deadlock. The action runs with both held, so it must not call back into
// methods that lock the registry.
bool KZFFmpegHLSSegmenter::withRegisteredTransfer(KZHLSTransferID transferID,
                                                  const std::function<void(KZFFmpegSegmentTransferSynchronizer&)>& action,
                                                  bool unregister) {
    std::lock_guard lock(transferSyncsMutex_);
    auto found = transferSyncs_.find(transferID);
    if (found == transferSyncs_.end()) return false;
    {
        std::lock_guard syncLock(found->second->lock());
        action(*found->second);
    }
    // Erased only after the inner lock has been released, because dropping the last reference
    // would destroy the mutex while it is still held.
    if (unregister) transferSyncs_.erase(found);
    return true;
}

void KZFFmpegHLSSegmenter::releaseTransferSynchronizerForTransferID(KZHLSTransferID transferID) {
    withRegisteredTransfer(transferID, [](auto& sync) { sync.complete(); }, true);
}

// Running and queued jobs own their synchronizer too, so they still see the cancellation after the
// registry is emptied. Their own release at the end then finds no entry and does nothing.
void KZFFmpegHLSSegmenter::cancelAllTransmuxingOperations() {
    std::lock_guard lock(transferSyncsMutex_);
    for (auto& [id, sync] : transferSyncs_) {
        std::lock_guard syncLock(sync->lock());
        sync->cancel();
    }
    transferSyncs_.clear();
}

void KZFFmpegHLSSegmenter::continueTransmuxingForTransferID(KZHLSTransferID transferID) {
    withRegisteredTransfer(transferID, [](auto& sync) { sync.signal(); }, false);
}

void KZFFmpegHLSSegmenter::cancelTransmuxingForTransferID(KZHLSTransferID transferID) {
    // The entry stays until the transfer's job ends.
    withRegisteredTransfer(transferID, [](auto& sync) { sync.cancel(); }, false);
}

void KZFFmpegHLSSegmenter::requestNextChunkForTransferID(KZHLSTransferID transferID) { continueTransmuxingForTransferID(transferID); }

void KZFFmpegHLSSegmenter::cancelDataTransferForTransferID(KZHLSTransferID transferID) { cancelTransmuxingForTransferID(transferID); }

void KZFFmpegHLSSegmenter::cancelAllDataTransfers() { cancelAllTransmuxingOperations(); }

NSURL KZFFmpegHLSSegmenter::segmentURLFromSourceURL(const NSURL& sourceURL, std::uint32_t segmentIndex) const {
    // Only the final extension goes, and any directory part inside the component is dropped:
    // "../../etc.mkv" yields "etc".
    const std::string stem = std::filesystem::path(sourceURL.lastPathComponent()).stem().string();
    char suffix[32];
    // The number is padded to five digits but not cut; the largest index gives 14 characters, well
    // within the buffer.
    std::snprintf(suffix, sizeof suffix, "_%05u.%s", segmentIndex, "ts");
    return NSURL::fileURLWithPath((std::filesystem::path(segmentDirectory_) / (safeFileName(stem) + suffix)).string());
}

void KZFFmpegHLSSegmenter::prepareForTransmuxingOfSegment(std::uint32_t index, bool deliverChunks,
                                                          KZHLSSegmentPreparation preparation, KZFFmpegChunkHandler completion) {
    DispatchQueuePtr queue = callerQueue();
    // The range check below applies only after segmentation, as the segment count is not settled
    // earlier.
    NSErrorPtr error;
    KZFFmpegSegmentTransferSynchronizerPtr sync;
    // Past the last cut point the transmuxer would run to the end of the file: no such segment.
    if (state() == KZHLSSegmenterStateSegmented && index >= numberOfSegments())
        KZEmitError(&error, KZFFmpegSegmenterErrorInternal, "Segment index out of range.", 0);
    else
        sync = createTransferSynchronizerForSegment(index, &error);
    if (!sync) {
        // On failure only the preparation handler is told, with ID 0; the completion handler is
        // not called.
        queue->async([preparation, error] {
            if (preparation) preparation(0, error);
        });
        return;
    }
    auto me = self();
    transmuxingQueue_->async([me, sync, index, deliverChunks, queue, preparation = std::move(preparation),
                              completion = std::move(completion)] {
        // Runs on the transmuxing queue before any work, so the consumer knows the ID it needs to
        // ask for chunks or cancel. It is called even for a transfer cancelled while queued.
        if (preparation) preparation(sync->transferID(), nullptr);
        if (!sync->isCanceled()) {
            // Created once and kept, so that consecutive segments can continue where the previous
            // one stopped. Only jobs on the serial queue get here, hence no lock.
            if (!me->transmuxer_) {
                me->transmuxer_ = std::make_shared<KZFFmpegTransmuxer>(me->url(), me->timepointManager_, me->demuxer_);
                me->demuxer_.reset();
            }
            std::optional<NSURL> output;
            if (!me->ramTransfer_) output = me->segmentURLFromSourceURL(me->url(), index);
            {
                // Published before transmuxing so that shouldInterruptDemuxer can see it. The
                // mutex must not be held across transmuxSegment, as that callback takes it too.
                std::lock_guard lock(me->currentTransferMutex_);
                me->currentTransferSync_ = sync;
            }
            me->transmuxer_->transmuxSegment(index, output, deliverChunks, sync, std::weak_ptr<KZFFmpegDemuxerDelegate>(me), queue,
                                            completion);
            std::lock_guard lock(me->currentTransferMutex_);
            me->currentTransferSync_.reset();
        }
        // Reached by skipped and finished transfers alike, so the registry does not keep entries
        // of ended jobs.
        me->releaseTransferSynchronizerForTransferID(sync->transferID());
    });
}

// Asks for whole delivery and drops the final flag and chunk index, which have no meaning for a
// segment handed over in one piece.
void KZFFmpegHLSSegmenter::dataForSegment(std::uint32_t index, KZHLSSegmentPreparation preparation,
                                          KZHLSSegmentDataCompletion completion) {
    prepareForTransmuxingOfSegment(index, false, std::move(preparation),
                                   [completion](std::uint64_t transferID, const std::optional<NSURL>& url, bool,
                                                const std::optional<NSData>& data, std::uint32_t, const NSErrorPtr& error) {
                                       if (completion) completion(transferID, url, data, error);
                                   });
}

void KZFFmpegHLSSegmenter::chunksForSegment(std::uint32_t index, KZHLSSegmentPreparation preparation,
                                            KZHLSSegmentChunkCompletion completion) {
    prepareForTransmuxingOfSegment(index, true, std::move(preparation),
                                   [completion](std::uint64_t transferID, const std::optional<NSURL>&, bool final,
                                                const std::optional<NSData>& data, std::uint32_t chunkIndex,
                                                const NSErrorPtr& error) {
                                       // A call without data, such as one reporting an error,
                                       // passes an empty buffer on.
                                       if (completion) completion(transferID, final, data ? *data : NSData(), chunkIndex, error);
                                   });
}
