#pragma once

// The contract between the HLS proxy and a segmenter: a segmenter turns one media URL into numbered
// MPEG transport stream segments, learns their durations and produces the bytes of any segment on
// request, whole (as a file or in memory) or in chunks. The base answers as a segmenter that can do
// nothing; a concrete segmenter overrides what it supports.
//
// Completions may arrive on any thread (the proxy's responses guard what they share); a segmenter
// delivers each on the caller's dispatch queue when the caller runs on one.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

class KZAsset;

using KZHLSSegmenterState = std::int32_t;
inline constexpr KZHLSSegmenterState KZHLSSegmenterStateNone = 0;
inline constexpr KZHLSSegmenterState KZHLSSegmenterStateMediaInfo = 1;
inline constexpr KZHLSSegmenterState KZHLSSegmenterStateSegmenting = 2;
inline constexpr KZHLSSegmenterState KZHLSSegmenterStateSegmented = 3;

// Identifies one segment transfer; 0: no transfer was started.
using KZHLSTransferID = std::uint64_t;

using KZHLSSegmentationCompletion = std::function<void(const NSErrorPtr& error)>;
using KZHLSSegmentPreparation = std::function<void(KZHLSTransferID transferID, const NSErrorPtr& error)>;
using KZHLSSegmentDataCompletion = std::function<void(KZHLSTransferID transferID, const std::optional<NSURL>& segmentURL,
                                                      const std::optional<NSData>& segmentData, const NSErrorPtr& error)>;
using KZHLSSegmentChunkCompletion = std::function<void(KZHLSTransferID transferID, bool endOfSegment, const NSData& chunk,
                                                       std::uint32_t chunkIndex, const NSErrorPtr& error)>;

class KZHLSSegmenter : public NSObject {
public:
    // Whether the class can segment the asset; with `ignoreCodecInfo` the asset's codecs are not consulted.
    static bool canSegmentAsset(const KZAsset& asset, bool ignoreCodecInfo);

    KZHLSSegmenter(NSURL url, double targetDuration);
    ~KZHLSSegmenter() override = default;

    // Opens the media and learns its streams and duration (state 0 to 1); true at once in other states.
    virtual bool retrieveMediaInfo(NSErrorPtr* error);
    // Computes the segments; on success the state is 3.
    virtual void segmentWithCompletion(KZHLSSegmentationCompletion completion);
    // A segmentation completion not yet delivered is dropped.
    virtual void cancelSegmentation() {}
    virtual double durationForSegment(std::uint32_t index);
    // True when dataForSegment delivers a file URL, false when it delivers bytes.
    virtual bool willReturnURLForSegment() { return true; }
    // The preparation first (with the transfer's ID), then one completion with the whole segment.
    virtual void dataForSegment(std::uint32_t index, KZHLSSegmentPreparation preparation, KZHLSSegmentDataCompletion completion);
    virtual bool canDeliverSegmentChunks() { return false; }
    // The preparation first, then one completion per chunk; after each chunk the producer waits until
    // requestNextChunkForTransferID is called.
    virtual void chunksForSegment(std::uint32_t index, KZHLSSegmentPreparation preparation, KZHLSSegmentChunkCompletion completion);
    virtual void requestNextChunkForTransferID(KZHLSTransferID) {}
    // Stops the transfer; its completion is no longer delivered.
    virtual void cancelDataTransferForTransferID(KZHLSTransferID) {}
    virtual void cancelAllDataTransfers() {}

    const NSURL& url() const { return url_; }
    double targetDuration() const { return targetDuration_; }
    std::uint32_t numberOfSegments() const { return numberOfSegments_; }
    KZHLSSegmenterState state() const { return state_; }

protected:
    void setState(KZHLSSegmenterState state) { state_ = state; }
    void setTargetDuration(double seconds) { targetDuration_ = seconds; }
    void setNumberOfSegments(std::uint32_t count) { numberOfSegments_ = count; }

private:
    std::atomic<KZHLSSegmenterState> state_{KZHLSSegmenterStateNone};
    const NSURL url_;
    std::atomic<double> targetDuration_;
    std::atomic<std::uint32_t> numberOfSegments_{0};
};

using KZHLSSegmenterPtr = std::shared_ptr<KZHLSSegmenter>;
