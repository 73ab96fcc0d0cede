#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "app/HLSProxy/KZHLSSegmenter.h"
#include "platform/network/http_response.h"

// One transport stream segment produced in memory: the whole segment (byte ranges allowed) or, when
// the segmenter delivers chunks, each chunk as it arrives, with chunked transfer coding; the headers
// of a chunked segment go out as soon as its transfer is asked for. Each next chunk is asked for as
// soon as the one before arrives, and chunks not yet handed out wait here: the file's one producer
// never waits on this reader's socket (a paused player would hold up every other reader of the file,
// and its own next request), and what waits for a reader is at most its segment.
class KZHLSSegmentDataResponse : public HTTPResponse, public std::enable_shared_from_this<KZHLSSegmentDataResponse> {
public:
    static std::shared_ptr<KZHLSSegmentDataResponse> create(KZHLSSegmenterPtr segmenter, std::int32_t segmentIndex,
                                                            std::weak_ptr<HTTPResponseListener> connection);
    KZHLSSegmentDataResponse(KZHLSSegmenterPtr segmenter, std::int32_t segmentIndex,
                             std::weak_ptr<HTTPResponseListener> connection);

    std::uint64_t responseLength() override;
    std::uint64_t readOffset() override;
    void setReadOffset(std::uint64_t offset) override;
    NSData readBytesOfLength(std::size_t length) override;
    bool isFinishedReading() override;
    bool holdsHeadersBack() override;
    int statusCode() override;
    std::map<std::string, std::string> extraHeaders() override;
    bool supportsByteRanges() override { return !usesChunkedTransfer_; }
    bool usesChunkedTransfer() override { return usesChunkedTransfer_; }
    void connectionClosed() override;

private:
    void start();
    void requestSegmentFromSegmenter(std::int32_t segmentIndex);
    void prepared(KZHLSTransferID transferID);
    void receivedChunk(KZHLSTransferID transferID, bool endOfSegment, const NSData& chunk, std::uint32_t chunkIndex,
                       const NSErrorPtr& error);
    void receivedSegment(const std::optional<NSData>& data, const NSErrorPtr& error);
    // 500 (or the status given) and the headers released (the body stays empty).
    void fail(int status = 500);
    // 500, the transfer cancelled and the abort notice.
    void failAndAbort();
    bool isFinishedReadingLocked() const;
    void notifyIfAsked(bool asked);

    const KZHLSSegmenterPtr segmenter_;
    const std::int32_t segmentIndex_;
    const bool usesChunkedTransfer_;
    std::mutex transferSync_;
    std::weak_ptr<HTTPResponseListener> connection_;
    bool connectionOpen_ = true;
    KZHLSTransferID transferID_ = 0;
    bool holdsHeadersBack_ = true;
    bool headersAsked_ = false;
    std::uint32_t readOffset_ = 0;
    NSData segmentFileData_;
    bool hasSegmentData_ = false;
    int statusCode_ = 200;
    bool endOfSegment_ = false;
    std::uint32_t chunkIndex_ = 0;
    std::uint32_t fileOffsetOfCurrentChunk_ = 0;
    std::uint32_t offsetWithinCurrentChunk_ = 0;
    // Chunks that arrived while the current one still had bytes to hand out, in order.
    std::deque<NSData> waitingChunks_;
};
