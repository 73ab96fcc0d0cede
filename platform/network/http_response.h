#pragma once

// What the embedded HTTP server sends for one request. The connection asks for the length, sets the
// read offset (for a byte range) and reads the body in pieces until the response says it is done.
// An asynchronous response holds its headers back, or hands out nothing for a while, and tells its
// connection through notifyDataAvailable when there is more.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/value.h"

class HTTPResponse {
public:
    virtual ~HTTPResponse() = default;

    virtual std::uint64_t responseLength() = 0;
    virtual std::uint64_t readOffset() = 0;
    virtual void setReadOffset(std::uint64_t offset) = 0;
    // At most `length` bytes from the read offset, which advances; empty when nothing is ready yet.
    virtual NSData readBytesOfLength(std::size_t length) = 0;
    virtual bool isFinishedReading() = 0;

    // True while the status and headers are not known yet.
    virtual bool holdsHeadersBack() { return false; }
    virtual int statusCode() { return 200; }
    virtual std::map<std::string, std::string> extraHeaders() { return {}; }
    // Whether the connection may answer a Range header from this response.
    virtual bool supportsByteRanges() { return false; }
    // A body of unknown length, sent with chunked transfer coding (HTTP/1.1; a 1.0 peer gets it until
    // the connection closes). It ends when isFinishedReading turns true.
    virtual bool usesChunkedTransfer() { return false; }
    // An open file whose bytes from the read offset on are the body, or -1. The connection then sends
    // them from the page cache without reading them through the response, and moves the read offset.
    virtual int sendableFileDescriptor() { return -1; }
    // The connection is done with the response: it was sent in full, cut short, or the connection closed.
    // The response stops preparing what nobody will read, and sends its connection no notice after this.
    virtual void connectionClosed() {}
};
using HTTPResponsePtr = std::shared_ptr<HTTPResponse>;

// The connection side an asynchronous response talks to: the data-available notice (data, or the
// headers, may now be read) and the abort notice (the response gives up and the connection closes).
// Both may be sent from any thread.
class HTTPResponseListener {
public:
    virtual ~HTTPResponseListener() = default;
    virtual void notifyDataAvailable(HTTPResponse* response) = 0;
    virtual void notifyResponseAborted(HTTPResponse* response) = 0;
};

// A body held in memory.
class HTTPDataResponse : public HTTPResponse {
public:
    explicit HTTPDataResponse(NSData data) : data_(std::move(data)) {}
    std::uint64_t responseLength() override { return data_.size(); }
    std::uint64_t readOffset() override { return offset_; }
    void setReadOffset(std::uint64_t offset) override { offset_ = offset; }
    NSData readBytesOfLength(std::size_t length) override;
    bool isFinishedReading() override { return offset_ >= data_.size(); }

private:
    NSData data_;
    std::uint64_t offset_ = 0;
};

// A file read in pieces; the length is the file's size when it was opened. Byte ranges allowed.
class HTTPFileResponse : public HTTPResponse {
public:
    // An unreadable file gives a response of length 0 whose `isValid` is false.
    explicit HTTPFileResponse(const std::string& path);
    ~HTTPFileResponse() override;
    bool isValid() const { return fd_ >= 0; }
    std::uint64_t responseLength() override { return length_; }
    std::uint64_t readOffset() override { return offset_; }
    void setReadOffset(std::uint64_t offset) override { offset_ = offset; }
    NSData readBytesOfLength(std::size_t length) override;
    bool isFinishedReading() override { return offset_ >= length_; }
    bool supportsByteRanges() override { return true; }
    int sendableFileDescriptor() override { return fd_; }

private:
    int fd_ = -1;
    std::uint64_t length_ = 0;
    std::uint64_t offset_ = 0;
};
