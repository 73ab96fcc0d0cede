#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/HLSProxy/KZHLSSegmenter.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/read_source.h"
#include "platform/network/http_response.h"

// One transport stream segment the segmenter writes to a file: once the file exists it is read
// through a non-blocking descriptor and a read source on the response's own serial queue, as much
// as the connection asks for at a time. A missing file answers 404 with an empty body.
class KZHLSSegmentFileResponse : public HTTPResponse, public std::enable_shared_from_this<KZHLSSegmentFileResponse> {
public:
    static std::shared_ptr<KZHLSSegmentFileResponse> create(KZHLSSegmenterPtr segmenter, std::int32_t segmentIndex,
                                                            std::weak_ptr<HTTPResponseListener> connection);
    KZHLSSegmentFileResponse(KZHLSSegmenterPtr segmenter, std::int32_t segmentIndex,
                             std::weak_ptr<HTTPResponseListener> connection);
    ~KZHLSSegmentFileResponse() override;

    // Takes the file (not an initialiser): false without a path or when its size cannot be read.
    bool initWithFileURL(const NSURL& url);

    std::uint64_t responseLength() override;
    std::uint64_t readOffset() override;
    void setReadOffset(std::uint64_t offset) override;
    NSData readBytesOfLength(std::size_t length) override;
    bool isFinishedReading() override;
    bool holdsHeadersBack() override;
    int statusCode() override;
    std::map<std::string, std::string> extraHeaders() override;
    bool supportsByteRanges() override { return true; }
    void connectionClosed() override;

    std::string filePath();

private:
    void start();
    void segmentArrived(const std::optional<NSURL>& url, const NSErrorPtr& error);
    void abort();
    bool openFileIfNeeded();
    bool openFileAndSetupReadSource();
    // On the read queue.
    void pauseReadSource();
    void resumeReadSource();
    void cancelReadSource();
    void readSourceEvent();
    void processReadBuffer();

    const KZHLSSegmenterPtr segmenter_;
    const std::int32_t segmentIndex_;
    std::mutex transferSync_;
    KZHLSTransferID transferID_ = 0;
    std::weak_ptr<HTTPResponseListener> connection_;
    bool holdsHeadersBack_ = true;
    bool headersAsked_ = false;
    int httpStatus_ = 200;
    std::string filePath_;
    std::uint64_t fileLength_ = 0;
    std::uint64_t fileOffset_ = 0;
    std::uint64_t readOffset_ = 0;
    bool aborted_ = false;
    // Bytes read and not yet handed out (filled on the read queue).
    NSData data_;
    int fileFD_ = -1;
    std::vector<std::uint8_t> readBuffer_;
    std::uint32_t readBufferOffset_ = 0;
    std::uint32_t readRequestLength_ = 0;
    DispatchQueuePtr readQueue_;
    DispatchReadSourcePtr readSource_;
    bool readSourceSuspended_ = true;
};
