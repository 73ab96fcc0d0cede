/*
 * Plays a scripted segmenter against code that drives a KZHLSSegmenter. Calls are logged on the
 * caller's thread, and completions run on producer threads that wait on per-transfer flags. Those
 * flags change when the test or the driving code requests, cancels or releases; mutex_ guards them
 * together with the log, and changed_ is notified after each change. A transfer is registered
 * first, then the preparation hears its ID, then a producer delivers. The script is constant after
 * construction, so producers read it without the lock.
 */
#include "tests/support/hls/fake_hls_segmenter.h"

#include <algorithm>
#include <stdexcept>

#include "tests/support/hls/hls_test_segments.h"

FakeSegmenterScript fakeSegmenterScriptFromTestSegments(FakeSegmentDelivery delivery) {
    const HLSTestSegments& made = hlsTestSegments();
    FakeSegmenterScript script;
    script.delivery = delivery;
    script.durations = made.durations;
    // The longest segment sets the target, so that no segment lasts longer than it: durations of
    // 1.0, 1.0 and 0.9 give 1.0.
    script.segmentedTargetDuration = *std::max_element(made.durations.begin(), made.durations.end());
    script.segments = made.segments;
    script.files = made.files;
    return script;
}

FakeHLSSegmenter::FakeHLSSegmenter(NSURL url, double targetDuration, FakeSegmenterScript script)
    : KZHLSSegmenter(std::move(url), targetDuration), script_(std::move(script)) {}

FakeHLSSegmenter::~FakeHLSSegmenter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // A producer may be waiting for a held chunk, a wait with no time limit. Without the
        // cancel here the joins below would never return.
        for (auto& [id, transfer] : transfers_) transfer.cancelled = true;
    }
    changed_.notify_all();
    for (auto& producer : producers_) {
        // A completion can drop the last reference to the segmenter, and then this destructor runs
        // on the producer's own thread. A thread cannot join itself, so that one is detached.
        if (producer.get_id() == std::this_thread::get_id())
            producer.detach();
        else if (producer.joinable())
            producer.join();
    }
}

KZHLSSegmenterClass FakeHLSSegmenter::segmenterClass(std::string name, FakeSegmenterScript script,
                                                     std::function<bool(const KZAsset&, bool)> accepts,
                                                     std::shared_ptr<Made> made) {
    KZHLSSegmenterClass segmenterClass;
    segmenterClass.name = std::move(name);
    segmenterClass.canSegmentAsset = [accepts](const KZAsset& asset, bool ignoreCodecInfo) {
        return !accepts || accepts(asset, ignoreCodecInfo);
    };
    // Each segmenter gets its own copy of the script. The reference kept in `made` lets a test
    // read the calls after the code that asked for the segmenter has let it go.
    segmenterClass.initWithURL = [script, made](const NSURL& url, double targetDuration) -> KZHLSSegmenterPtr {
        auto segmenter = std::make_shared<FakeHLSSegmenter>(url, targetDuration, script);
        if (made) {
            std::lock_guard lock(made->mutex);
            made->segmenters.push_back(segmenter);
        }
        return segmenter;
    };
    return segmenterClass;
}

void FakeHLSSegmenter::record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

std::vector<std::string> FakeHLSSegmenter::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

bool FakeHLSSegmenter::wasCalled(const std::string& call) const { return positionOf(call) >= 0; }

// Compares whole entries: "chunk 0" does not find "chunk 0 of transfer 1". Two positions can be
// compared to check that one call came before another.
int FakeHLSSegmenter::positionOf(const std::string& call) const {
    std::lock_guard lock(mutex_);
    const auto found = std::find(calls_.begin(), calls_.end(), call);
    return found == calls_.end() ? -1 : static_cast<int>(found - calls_.begin());
}

void FakeHLSSegmenter::scriptState(KZHLSSegmenterState state) {
    // The count and target are set before the state, so that code told of the segmented state
    // already finds them.
    if (state == KZHLSSegmenterStateSegmented) {
        setNumberOfSegments(static_cast<std::uint32_t>(script_.durations.size()));
        setTargetDuration(script_.segmentedTargetDuration);
    }
    setState(state);
}

void FakeHLSSegmenter::releaseHeldChunk() {
    {
        std::lock_guard lock(mutex_);
        // Marks just the transfers that exist now; one started later still stops at its held
        // chunk. The mark stays, so a release that comes before the producer reaches the chunk is
        // not lost.
        for (auto& [id, transfer] : transfers_) transfer.released = true;
    }
    changed_.notify_all();
}

bool FakeHLSSegmenter::retrieveMediaInfo(NSErrorPtr* error) {
    record("retrieveMediaInfo");
    // Past the first state the information counts as known, and the scripted error no longer
    // applies. A failure leaves the state as it was, so the next call fails again.
    if (state() != KZHLSSegmenterStateNone) return true;
    if (script_.mediaInfoError) {
        if (error) *error = script_.mediaInfoError;
        return false;
    }
    setState(KZHLSSegmenterStateMediaInfo);
    return true;
}

void FakeHLSSegmenter::runProducer(std::function<void()> work) {
    // The thread stays in the list until the destructor. If the work needs mutex_ at once, it
    // waits until the list has been updated.
    std::lock_guard lock(mutex_);
    producers_.emplace_back(std::move(work));
}

void FakeHLSSegmenter::segmentWithCompletion(KZHLSSegmentationCompletion completion) {
    record("segmentWithCompletion");
    NSErrorPtr error;
    if (!retrieveMediaInfo(&error)) {
        // The error too is reported from a producer thread, so the completion does not run inside
        // this call.
        runProducer([completion, error] { completion(error); });
        return;
    }
    // A segmenter that is already segmented keeps its state while the producer reports once more.
    if (state() != KZHLSSegmenterStateSegmented) setState(KZHLSSegmenterStateSegmenting);
    runProducer([this, completion] {
        if (script_.segmentationError) {
            // Falls back to the state before segmentation, ahead of the completion, so that the
            // completion sees a segmenter that can be asked again.
            setState(KZHLSSegmenterStateMediaInfo);
            completion(script_.segmentationError);
            return;
        }
        scriptState(KZHLSSegmenterStateSegmented);
        completion(nullptr);
    });
}

double FakeHLSSegmenter::durationForSegment(std::uint32_t index) {
    if (script_.durationsOutOfRange || index >= script_.durations.size())
        throw std::out_of_range("segment index " + std::to_string(index) + " out of range");
    return script_.durations[index];
}

const NSData& FakeHLSSegmenter::segmentBytes(std::uint32_t index) const {
    static const NSData none;
    // Indexes wrap around: with three segments, index 4 gives segment 1. The reference points into
    // script_ and holds as long as the segmenter does.
    return script_.segments.empty() ? none : script_.segments[index % script_.segments.size()];
}

void FakeHLSSegmenter::dataForSegment(std::uint32_t index, KZHLSSegmentPreparation preparation, KZHLSSegmentDataCompletion completion) {
    record("dataForSegment " + std::to_string(index));
    // IDs start at 1, so 0 cannot be mistaken for a transfer. The completion is not called in this
    // case.
    if (script_.startsNoTransfer) {
        preparation(0, nullptr);
        return;
    }
    KZHLSTransferID id;
    {
        // The transfer is entered before the preparation hears its ID, so a cancel made inside the
        // preparation finds it. The lock is given up first because that cancel takes the same
        // mutex, which is not recursive.
        std::lock_guard lock(mutex_);
        id = nextTransferID_++;
        transfers_[id];
    }
    preparation(id, nullptr);
    runProducer([this, id, index, completion] {
        {
            std::lock_guard lock(mutex_);
            // A cancel that arrives before this look suppresses the completion altogether; one
            // that arrives later does not stop the delivery.
            if (transfers_[id].cancelled) return;
        }
        if (script_.delivery == FakeSegmentDelivery::Files) {
            const std::string file = script_.files.empty() ? std::string() : script_.files[index % script_.files.size()];
            completion(id, NSURL::fileURLWithPath(file), std::nullopt, nullptr);
        } else {
            completion(id, std::nullopt, script_.deliversEmptySegments ? NSData() : segmentBytes(index), nullptr);
        }
    });
}

void FakeHLSSegmenter::chunksForSegment(std::uint32_t index, KZHLSSegmentPreparation preparation, KZHLSSegmentChunkCompletion completion) {
    record("chunksForSegment " + std::to_string(index));
    if (script_.startsNoTransfer) {
        preparation(0, nullptr);
        return;
    }
    KZHLSTransferID id;
    {
        std::lock_guard lock(mutex_);
        id = nextTransferID_++;
        transfers_[id];
    }
    // Chunks may be requested from inside the preparation already; the count kept in the transfer
    // carries them over to the producer.
    preparation(id, nullptr);
    runProducer([this, id, index, completion] { produceChunks(id, index, completion); });
}

void FakeHLSSegmenter::produceChunks(KZHLSTransferID id, std::uint32_t index, KZHLSSegmentChunkCompletion completion) {
    const NSData& bytes = segmentBytes(index);
    const auto count = static_cast<std::uint32_t>(std::max(script_.chunksPerSegment, 1));
    // Rounds up, so that the chunks cover every byte: 1000 bytes in 3 chunks give a size of 334
    // and chunks of 334, 334 and 332.
    const std::size_t size = (bytes.size() + count - 1) / count;
    for (std::uint32_t chunk = 0; chunk < count; ++chunk) {
        std::unique_lock lock(mutex_);
        if (static_cast<int>(chunk) == script_.holdsChunk)
            changed_.wait(lock, [&] { return transfers_[id].cancelled || transfers_[id].released; });
        if (transfers_[id].cancelled) return;
        // Logged under the same lock as the look at the cancel, so no chunk of a transfer is
        // logged after its cancel.
        calls_.push_back("chunk " + std::to_string(chunk) + " of transfer " + std::to_string(id));
        // The completion may request the next chunk or cancel, and both take mutex_.
        lock.unlock();
        // The limits matter when there are few bytes: 4 bytes in 3 chunks give a size of 2, and
        // the third chunk is empty.
        const std::size_t first = std::min(bytes.size(), chunk * size);
        const std::size_t last = std::min(bytes.size(), first + size);
        const bool end = chunk + 1 == count;
        completion(id, end, NSData(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.begin() + static_cast<std::ptrdiff_t>(last)),
                   chunk, nullptr);
        if (end) return;
        lock.lock();
        // Requests are counted rather than flagged, so early ones are kept: going on after chunk 0
        // takes one request, after chunk 1 two in all.
        const bool asked = changed_.wait_for(lock, script_.chunkWait,
                                             [&] { return transfers_[id].cancelled || transfers_[id].requested > chunk; });
        if (transfers_[id].cancelled) return;
        // The scripted failure takes the path of a real timeout and carries the index of the chunk
        // that did not come. With failsAtChunk 1, chunk 0 arrives and the error stands in for
        // chunk 1.
        if (!asked || static_cast<int>(chunk) + 1 == script_.failsAtChunk) {
            calls_.push_back("timeout of transfer " + std::to_string(id));
            lock.unlock();
            completion(id, false, {}, chunk + 1,
                       NSError::errorWithDomain("KZHLSSegmenterErrorDomain", 1,
                                                {{NSLocalizedDescriptionKey, Value("Wait timeout expired")}}));
            return;
        }
    }
}

void FakeHLSSegmenter::requestNextChunkForTransferID(KZHLSTransferID transferID) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back("requestNextChunk " + std::to_string(transferID));
        // An unknown ID is logged but changes nothing.
        if (auto found = transfers_.find(transferID); found != transfers_.end()) ++found->second.requested;
    }
    changed_.notify_all();
}

void FakeHLSSegmenter::cancelDataTransferForTransferID(KZHLSTransferID transferID) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back("cancel " + std::to_string(transferID));
        // The entry stays in the map, since the producer still looks its transfer up there to see
        // the cancel.
        if (auto found = transfers_.find(transferID); found != transfers_.end()) found->second.cancelled = true;
    }
    changed_.notify_all();
}

void FakeHLSSegmenter::cancelAllDataTransfers() {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back("cancelAll");
        for (auto& [id, transfer] : transfers_) transfer.cancelled = true;
    }
    changed_.notify_all();
}

SegmenterClassesSetAside::SegmenterClassesSetAside() : saved_(KZHLSSegmenterRegistry::segmenterClasses()) {
    // Goes over the saved copy, so that taking classes out of the registry does not disturb the
    // loop.
    for (const auto& c : saved_) KZHLSSegmenterRegistry::unregisterSegmenterClass(c.name);
}

SegmenterClassesSetAside::~SegmenterClassesSetAside() {
    // The test's classes go first, so that just the saved ones remain once they are registered
    // again.
    for (const auto& c : KZHLSSegmenterRegistry::segmenterClasses()) KZHLSSegmenterRegistry::unregisterSegmenterClass(c.name);
    for (const auto& c : saved_) KZHLSSegmenterRegistry::registerSegmenterClass(c);
}
