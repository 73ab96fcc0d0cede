#pragma once

// One POST request for the URL connection. In its multipart form the body is made on the fly: the
// connection reads it from one end of a bound stream pair while the request writes text fields, part
// headers, file bytes and boundaries into the other end as room becomes free, so files of any size go
// out without being held in memory. In its raw form one ready data object is the whole body.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_stream.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_url_request.h"
#include "platform/foundation/page_aligned_bytes.h"
#include "platform/foundation/value.h"

class NSRunLoop;
class KZPOSTRequest;

// The expected length of a stream part whose length is not known yet.
inline constexpr std::int64_t KZInputStreamUnknownLength = -1122334455;

// The error domain of the request's own failures.
inline constexpr const char* KZPOSTRequestErrorDomain = "com.mirovo";

class KZPostRequestDelegate {
public:
    virtual ~KZPostRequestDelegate() = default;
    virtual void postRequestDidFailWithError(KZPOSTRequest& request, const NSErrorPtr& error) = 0;
};

class KZPOSTRequest : public NSObject, public NSStreamDelegate {
public:
    static constexpr std::size_t kBufferSize = 32768;

    // Multipart form; UTF-8 texts; part prefixes on; 60 s time-out; the current thread's run loop.
    static std::shared_ptr<KZPOSTRequest> initWithRemoteURL(const NSURL& remoteURL);
    // Raw form with the data (none: an empty body) as the whole body.
    static std::shared_ptr<KZPOSTRequest> initWithRemoteURL(const NSURL& remoteURL, std::optional<NSData> postBody);
    // Raw form sharing the bytes: the request and its connection read them where they are.
    static std::shared_ptr<KZPOSTRequest> initWithRemoteURL(const NSURL& remoteURL, std::shared_ptr<const NSData> postBody);

    void addPostValue(const std::string& value, const std::string& key);
    void addFile(const std::string& path, const std::string& key);
    // A part reading the file; nothing is added when the path is missing or a folder.
    void addFile(const std::string& path, const std::optional<std::string>& fileName,
                 const std::optional<std::string>& contentType, const std::string& key);
    void addData(const NSData& data, const std::string& key);
    void addData(const NSData& data, const std::optional<std::string>& fileName,
                 const std::optional<std::string>& contentType, const std::string& key);
    void addInputStream(const NSInputStreamPtr& stream, const std::string& key, std::uint32_t expectedStreamLength);
    // The file name defaults to "file", the content type to "application/octet-stream".
    void addInputStream(const NSInputStreamPtr& stream, const std::optional<std::string>& fileName,
                        const std::optional<std::string>& contentType, const std::string& key,
                        std::int64_t expectedStreamLength);

    // Complete a stream part later; multipart form only.
    void setExpectedStreamLength(std::int64_t length, const NSInputStreamPtr& stream);
    void setContentType(const std::string& contentType, const NSInputStreamPtr& stream);
    void setFileName(const std::string& fileName, const NSInputStreamPtr& stream);
    void setExpectedStreamLength(std::int64_t length, const std::string& contentType, const std::string& fileName,
                                 const NSInputStreamPtr& stream);

    void addRequestHeader(const std::string& name, const std::string& value);
    // Prepares the request and its body; called by the owner before the request goes to the connection.
    void setupForSending();
    // Whether the body can be made again from the start: false once a part made from a caller's
    // input stream was read, since such a stream cannot be rewound.
    bool canResend() const;
    // Makes the body again from its parts, files and data from their first byte, for a new attempt.
    // False (nothing changed) when canResend() is false.
    bool prepareForResend();

    NSMutableURLRequest& postRequest() { return request_; }
    const NSMutableURLRequest& request() const { return request_; }
    void setRequest(NSMutableURLRequest request) { request_ = std::move(request); }
    // The length computed by setupForSending, or the unknown-length value.
    std::int64_t postBodyLength() const { return postBodyLength_; }
    void setShouldSendBodyPartPrefix(bool shouldSend) { shouldSendBodyPartPrefix_ = shouldSend; }
    // With false a stream part ends with its last byte: no closing boundary follows it, so a
    // single part without its prefix is a raw body (a PUT of a file's bytes).
    void setShouldSendBodyPartSuffix(bool shouldSend) { shouldSendBodyPartSuffix_ = shouldSend; }

    // The MIME type of an existing file by its extension, "application/octet-stream" when unknown;
    // none for a missing file.
    static std::optional<std::string> mimeTypeForFileAtPath(const std::string& path);
    std::string description() const override;

    std::shared_ptr<KZPostRequestDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KZPostRequestDelegate>& delegate) { delegate_ = delegate; }
    const NSURL& remoteURL() const { return remoteURL_; }
    NSRunLoop* producerStreamRunLoop() const { return producerRunLoop_; }
    const NSOutputStreamPtr& producerStream() const { return producerStream_; }
    const NSInputStreamPtr& consumerStream() const { return consumerStream_; }
    bool isMultipartRequest() const { return isMultipartRequest_; }
    bool isBinaryDataRequest() const { return isBinaryDataRequest_; }
    const std::shared_ptr<const NSData>& binaryDataRequestBody() const { return binaryDataRequestBody_; }
    const std::string& multipartStringBoundary() const { return multipartStringBoundary_; }
    // Bytes written into the producer stream so far.
    std::uint64_t streamOffset() const { return streamOffset_; }

    void streamHandleEvent(NSStream& stream, NSStreamEvent event) override;

    ~KZPOSTRequest() override;

private:
    struct BodyPart {
        enum class Type { Text, Stream };
        enum class Source { Text, File, Data, CallerStream };
        Type type = Type::Text;
        Source source = Source::Text;
        bool hasInitialBoundary = false;
        bool hasFinalBoundary = false;
        std::string key;
        std::string value;  // text parts
        std::string contentType;
        std::string fileName;
        std::string filePath;  // file parts
        NSData data;           // data parts
        NSInputStreamPtr inputStream;
        bool prefixSent = false;
        bool isStreamingFromInputStream = false;
        std::int64_t expectedLength = 0;
        bool inputStreamSent = false;
    };

    KZPOSTRequest(const NSURL& remoteURL);
    void addStreamPart(BodyPart part);
    BodyPart* partForStream(const NSInputStreamPtr& stream);
    std::string textPartBytes(const BodyPart& part) const;
    std::string streamPartPrefix(const BodyPart& part) const;
    std::string closingBoundary(const BodyPart& part) const;
    std::string streamPartSuffix(const BodyPart& part) const;
    std::int64_t computeBodyLength() const;
    void makeBoundaries();
    void writeBytesToProducerStream();
    bool refillBuffer();
    void finishWithError(const NSErrorPtr& error);
    void finishWithMessage(const std::string& message);
    void closePartStream(BodyPart& part);
    void closeProducer();

    mutable std::recursive_mutex mutex_;
    std::string multipartStringBoundary_;
    std::string endItemBoundary_;
    std::string initialBoundary_;
    std::string finalBoundary_;
    // The bytes being written: either refillText_ or the file read buffer.
    const std::uint8_t* buffer_ = nullptr;
    std::string refillText_;
    PageAlignedBytes bufferOnHeap_;
    std::size_t bufferOffset_ = 0;
    std::size_t bufferLimit_ = 0;
    std::uint64_t streamOffset_ = 0;
    int currentStreamingBodyPartIndex_ = 0;
    bool currentInputStreamDrainedBeforeReachingEnd_ = false;
    bool shouldSendBodyPartPrefix_ = true;
    bool shouldSendBodyPartSuffix_ = true;
    bool isMultipartRequest_ = true;
    bool isBinaryDataRequest_ = false;
    bool finished_ = false;
    std::weak_ptr<KZPostRequestDelegate> delegate_;
    NSURL remoteURL_;
    NSMutableURLRequest request_;
    NSRunLoop* producerRunLoop_ = nullptr;
    NSOutputStreamPtr producerStream_;
    NSInputStreamPtr consumerStream_;
    std::vector<BodyPart> postBodyParts_;
    std::shared_ptr<const NSData> binaryDataRequestBody_;
    std::int64_t postBodyLength_ = 0;
};

using KZPOSTRequestPtr = std::shared_ptr<KZPOSTRequest>;
