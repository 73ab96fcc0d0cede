#pragma once

// A segmenter for the HLS proxy's tests. It scripts its states, errors and durations and delivers
// whole segments, chunks or files from the test segments (or the bytes a test gives). Its chunk
// producer runs on a thread of its own per transfer and, after each chunk, waits for
// requestNextChunkForTransferID up to the script's wait, then fails the transfer with "Wait timeout
// expired". Every call is recorded, in order.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/HLSProxy/KZHLSSegmenter.h"
#include "app/HLSProxy/KZHLSSegmenterRegistry.h"

// Sets the registry's classes aside for the life of the object, so that the classes a test registers
// are the only ones, and puts them back, in their order, afterwards.
class SegmenterClassesSetAside {
public:
    SegmenterClassesSetAside();
    ~SegmenterClassesSetAside();
    SegmenterClassesSetAside(const SegmenterClassesSetAside&) = delete;
    SegmenterClassesSetAside& operator=(const SegmenterClassesSetAside&) = delete;

private:
    std::vector<KZHLSSegmenterClass> saved_;
};

enum class FakeSegmentDelivery { Whole, Chunked, Files };

struct FakeSegmenterScript {
    FakeSegmentDelivery delivery = FakeSegmentDelivery::Whole;
    // Durations of the segments; the segmenter has as many segments.
    std::vector<double> durations;
    // Target duration after segmentation (the playlist's target line rounds it up).
    double segmentedTargetDuration = 1;
    // Bytes of the segments (Whole, Chunked) and their files (Files); index modulo the count.
    std::vector<NSData> segments;
    std::vector<std::string> files;
    NSErrorPtr mediaInfoError;
    NSErrorPtr segmentationError;
    // The transfer cannot be started: the preparation gets ID 0.
    bool startsNoTransfer = false;
    // Whole segments arrive empty.
    bool deliversEmptySegments = false;
    // durationForSegment throws std::out_of_range for every index.
    bool durationsOutOfRange = false;
    int chunksPerSegment = 3;
    std::chrono::milliseconds chunkWait{2000};
    // The producer holds this chunk (by index) until releaseHeldChunk or a cancel; -1: none.
    int holdsChunk = -1;
    // In place of this chunk (by index) the producer reports that its wait expired; -1: none.
    int failsAtChunk = -1;
};

// The script with the test segments' durations and bytes (or files).
FakeSegmenterScript fakeSegmenterScriptFromTestSegments(FakeSegmentDelivery delivery);

class FakeHLSSegmenter : public KZHLSSegmenter {
public:
    FakeHLSSegmenter(NSURL url, double targetDuration, FakeSegmenterScript script = {});
    ~FakeHLSSegmenter() override;

    // A registrable class making fake segmenters with the script; `accepts` answers canSegmentAsset
    // (null: every asset). Each segmenter it makes is kept in `made`.
    struct Made {
        std::mutex mutex;
        std::vector<std::shared_ptr<FakeHLSSegmenter>> segmenters;
    };
    static KZHLSSegmenterClass segmenterClass(std::string name, FakeSegmenterScript script,
                                              std::function<bool(const KZAsset&, bool)> accepts = nullptr,
                                              std::shared_ptr<Made> made = nullptr);

    // Puts the segmenter in a state (3 also sets the script's segments and target).
    void scriptState(KZHLSSegmenterState state);
    void releaseHeldChunk();

    bool retrieveMediaInfo(NSErrorPtr* error) override;
    void segmentWithCompletion(KZHLSSegmentationCompletion completion) override;
    double durationForSegment(std::uint32_t index) override;
    bool willReturnURLForSegment() override { return script_.delivery == FakeSegmentDelivery::Files; }
    void dataForSegment(std::uint32_t index, KZHLSSegmentPreparation preparation, KZHLSSegmentDataCompletion completion) override;
    bool canDeliverSegmentChunks() override { return script_.delivery == FakeSegmentDelivery::Chunked; }
    void chunksForSegment(std::uint32_t index, KZHLSSegmentPreparation preparation, KZHLSSegmentChunkCompletion completion) override;
    void requestNextChunkForTransferID(KZHLSTransferID transferID) override;
    void cancelDataTransferForTransferID(KZHLSTransferID transferID) override;
    void cancelAllDataTransfers() override;

    // The calls so far ("retrieveMediaInfo", "segmentWithCompletion", "dataForSegment 2",
    // "chunksForSegment 1", "chunk 0 of transfer 1", "requestNextChunk 1", "cancel 1", ...).
    std::vector<std::string> calls() const;
    bool wasCalled(const std::string& call) const;
    // Position of the first such call, -1 when absent.
    int positionOf(const std::string& call) const;

private:
    struct Transfer {
        std::uint32_t requested = 0;  // chunks asked for after the first
        bool cancelled = false;
        bool released = false;
    };
    void record(std::string call);
    void produceChunks(KZHLSTransferID id, std::uint32_t index, KZHLSSegmentChunkCompletion completion);
    const NSData& segmentBytes(std::uint32_t index) const;
    void runProducer(std::function<void()> work);

    const FakeSegmenterScript script_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::map<KZHLSTransferID, Transfer> transfers_;
    KZHLSTransferID nextTransferID_ = 1;
    bool stopping_ = false;
    std::vector<std::thread> producers_;
};
