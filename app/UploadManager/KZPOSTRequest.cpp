/*
 * Builds a POST body from an ordered list of parts and feeds it, one buffer at a time, into the
 * writing end of a bound stream pair whose other end goes to the connection. Parts are added
 * first; setupForSending then fixes the boundaries, works out the length and opens the producer.
 * From there run loop events do the work: room in the producer leads to
 * writeBytesToProducerStream, which calls refillBuffer once the last buffer has gone out. The part
 * index, the buffer offsets and the flags of the parts hold the position between events. A new
 * attempt needs prepareForResend and then setupForSending again.
 */
#include "app/UploadManager/KZPOSTRequest.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/device/mime_types.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_uuid.h"

namespace {

const std::string kOctetStream = "application/octet-stream";

}  // namespace

// The body is later written by events on the run loop of the constructing thread, so that loop has
// to run in the default mode while the body goes out.
KZPOSTRequest::KZPOSTRequest(const NSURL& remoteURL)
    : remoteURL_(remoteURL),
      request_(remoteURL, NSURLRequestReloadIgnoringLocalCacheData, 60.0),
      producerRunLoop_(&NSRunLoop::currentRunLoop()) {
    request_.setHTTPMethod("POST");
}

// Clears the delegates so that no stream calls a destroyed request; a caller may hold on to its
// stream for longer. Part streams join the run loop only when their reading starts, so the others
// are skipped.
KZPOSTRequest::~KZPOSTRequest() {
    if (producerStream_) {
        producerStream_->setDelegate(nullptr);
        producerStream_->removeFromRunLoop(*producerRunLoop_, NSDefaultRunLoopMode);
    }
    for (auto& part : postBodyParts_) {
        if (part.inputStream && part.isStreamingFromInputStream) {
            part.inputStream->setDelegate(nullptr);
            part.inputStream->removeFromRunLoop(*producerRunLoop_, NSDefaultRunLoopMode);
        }
    }
}

std::shared_ptr<KZPOSTRequest> KZPOSTRequest::initWithRemoteURL(const NSURL& remoteURL) {
    // The constructor is private, so make_shared cannot reach it. A shared_ptr must own the
    // object, because shared_from_this is used when it becomes a stream delegate.
    return std::shared_ptr<KZPOSTRequest>(new KZPOSTRequest(remoteURL));
}

std::shared_ptr<KZPOSTRequest> KZPOSTRequest::initWithRemoteURL(const NSURL& remoteURL, std::optional<NSData> postBody) {
    // No data becomes a null pointer, which computeBodyLength counts as 0 bytes.
    return initWithRemoteURL(remoteURL, postBody ? std::make_shared<const NSData>(std::move(*postBody)) : nullptr);
}

std::shared_ptr<KZPOSTRequest> KZPOSTRequest::initWithRemoteURL(const NSURL& remoteURL,
                                                                std::shared_ptr<const NSData> postBody) {
    auto request = initWithRemoteURL(remoteURL);
    // With this flag off, setupForSending makes no stream pair and looks only at
    // binaryDataRequestBody_; parts added to such a request are neither counted nor sent.
    request->isMultipartRequest_ = false;
    request->isBinaryDataRequest_ = true;
    request->binaryDataRequestBody_ = std::move(postBody);
    return request;
}

void KZPOSTRequest::addPostValue(const std::string& value, const std::string& key) {
    // An empty key drops the value without a message. The same key may come twice and gives two
    // parts, in the order of the calls.
    if (key.empty()) return;
    std::lock_guard lock(mutex_);
    BodyPart part;
    part.key = key;
    part.value = value;
    postBodyParts_.push_back(std::move(part));
}

void KZPOSTRequest::addFile(const std::string& path, const std::string& key) {
    addFile(path, std::nullopt, std::nullopt, key);
}

void KZPOSTRequest::addFile(const std::string& path, const std::optional<std::string>& fileName,
                            const std::optional<std::string>& contentType, const std::string& key) {
    std::error_code error;
    // The error_code form reports a bad path instead of throwing. Links are followed, so a link to
    // a folder is refused too.
    auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
        NSLog("File does not exists or is a directory, don't add it to the request.");
        return;
    }
    BodyPart part;
    part.source = BodyPart::Source::File;
    part.key = key;
    part.filePath = path;
    part.fileName = fileName ? *fileName : std::filesystem::path(path).filename().string();
    part.contentType = contentType ? *contentType : mimeTypeForFileAtPath(path).value_or(kOctetStream);
    // The size is taken now and ends up in Content-Length, while the bytes are read later in
    // refillBuffer, so the file must keep its size until the body is out.
    part.expectedLength = static_cast<std::int64_t>(std::filesystem::file_size(path, error));
    part.inputStream = NSInputStream::inputStreamWithFileAtPath(path);
    addStreamPart(std::move(part));
}

void KZPOSTRequest::addData(const NSData& data, const std::string& key) {
    addData(data, std::nullopt, std::nullopt, key);
}

void KZPOSTRequest::addData(const NSData& data, const std::optional<std::string>& fileName,
                            const std::optional<std::string>& contentType, const std::string& key) {
    BodyPart part;
    part.source = BodyPart::Source::Data;
    part.key = key;
    // The part holds the data beside the stream so that prepareForResend can make a fresh stream
    // from it.
    part.data = data;
    part.fileName = fileName.value_or("file");
    part.contentType = contentType.value_or(kOctetStream);
    part.expectedLength = static_cast<std::int64_t>(data.size());
    part.inputStream = NSInputStream::inputStreamWithData(data);
    addStreamPart(std::move(part));
}

// An unsigned 32-bit length cannot carry the negative KZInputStreamUnknownLength; an unknown
// length, or one of 4 GiB and more, needs the overload below.
void KZPOSTRequest::addInputStream(const NSInputStreamPtr& stream, const std::string& key,
                                   std::uint32_t expectedStreamLength) {
    addInputStream(stream, std::nullopt, std::nullopt, key, expectedStreamLength);
}

void KZPOSTRequest::addInputStream(const NSInputStreamPtr& stream, const std::optional<std::string>& fileName,
                                   const std::optional<std::string>& contentType, const std::string& key,
                                   std::int64_t expectedStreamLength) {
    BodyPart part;
    // This mark makes canResend return false once reading of the stream has begun.
    part.source = BodyPart::Source::CallerStream;
    part.key = key;
    part.inputStream = stream;
    part.fileName = fileName.value_or("file");
    part.contentType = contentType.value_or(kOctetStream);
    part.expectedLength = expectedStreamLength;
    addStreamPart(std::move(part));
}

// The lock is taken only here, after the part is complete, so the file lookups in addFile run
// without it.
void KZPOSTRequest::addStreamPart(BodyPart part) {
    std::lock_guard lock(mutex_);
    part.type = BodyPart::Type::Stream;
    postBodyParts_.push_back(std::move(part));
}

// Compares pointers, and the first match wins when one stream was added twice. The caller must
// hold mutex_; the result points into postBodyParts_ and is good only until the next part is
// added.
KZPOSTRequest::BodyPart* KZPOSTRequest::partForStream(const NSInputStreamPtr& stream) {
    if (!isMultipartRequest_ || !stream) return nullptr;
    for (auto& part : postBodyParts_) {
        if (part.type == BodyPart::Type::Stream && part.inputStream == stream) return &part;
    }
    return nullptr;
}

void KZPOSTRequest::setExpectedStreamLength(std::int64_t length, const NSInputStreamPtr& stream) {
    std::lock_guard lock(mutex_);
    BodyPart* part = partForStream(stream);
    // Only an unknown length is filled in, once. It has to happen before setupForSending, which
    // computes Content-Length from it.
    if (part && length != KZInputStreamUnknownLength && part->expectedLength == KZInputStreamUnknownLength) {
        part->expectedLength = length;
    }
}

void KZPOSTRequest::setContentType(const std::string& contentType, const NSInputStreamPtr& stream) {
    std::lock_guard lock(mutex_);
    if (BodyPart* part = partForStream(stream)) part->contentType = contentType;
}

void KZPOSTRequest::setFileName(const std::string& fileName, const NSInputStreamPtr& stream) {
    std::lock_guard lock(mutex_);
    if (BodyPart* part = partForStream(stream)) part->fileName = fileName;
}

void KZPOSTRequest::setExpectedStreamLength(std::int64_t length, const std::string& contentType,
                                            const std::string& fileName, const NSInputStreamPtr& stream) {
    std::lock_guard lock(mutex_);
    BodyPart* part = partForStream(stream);
    if (!part) return;
    if (length != KZInputStreamUnknownLength && part->expectedLength == KZInputStreamUnknownLength) {
        part->expectedLength = length;
    }
    // Empty texts leave the present values alone, unlike the single setters above, which store
    // whatever they get.
    if (!contentType.empty()) part->contentType = contentType;
    if (!fileName.empty()) part->fileName = fileName;
}

void KZPOSTRequest::addRequestHeader(const std::string& name, const std::string& value) {
    // Content-Length, and Content-Type when there are multipart parts, are set again by
    // setupForSending, so values given here before it do not last.
    if (name.empty()) return;
    request_.setValueForHTTPHeaderField(value, name);
}

std::optional<std::string> KZPOSTRequest::mimeTypeForFileAtPath(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return std::nullopt;
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    // For "clip.MP4" the lookup sees "mp4". The lambda takes an unsigned char because tolower is
    // undefined for negative values other than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string type = extension.empty() ? std::string() : preferredMIMETypeForPathExtension(extension);
    return type.empty() ? kOctetStream : type;
}

std::string KZPOSTRequest::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<KZPOSTRequest " + std::string(address) + ": remoteURL='" + remoteURL_.absoluteString() + "'>";
}

// Needs mutex_ held and at least one part, since front() and back() are read. The UUID text has 36
// characters, so the initial boundary is 56 bytes long, the one between parts 58 and the final one
// 60. The flags are cleared first because the part that was last in an earlier setup may have
// others behind it now; a lone part gets both flags.
void KZPOSTRequest::makeBoundaries() {
    multipartStringBoundary_ = "0xKhTmLbOuNdArY-" + NSUUID().UUIDString();
    endItemBoundary_ = "\r\n--" + multipartStringBoundary_ + "\r\n";
    initialBoundary_ = "--" + multipartStringBoundary_ + "\r\n";
    finalBoundary_ = "\r\n--" + multipartStringBoundary_ + "--\r\n";
    for (auto& part : postBodyParts_) part.hasInitialBoundary = part.hasFinalBoundary = false;
    postBodyParts_.front().hasInitialBoundary = true;
    postBodyParts_.back().hasFinalBoundary = true;
}

// Each part writes the boundary that follows it, so a later part begins directly with its headers
// and only the first one needs initialBoundary_.
std::string KZPOSTRequest::closingBoundary(const BodyPart& part) const {
    return part.hasFinalBoundary ? finalBoundary_ : endItemBoundary_;
}

// computeBodyLength and refillBuffer both take their framing from this function, streamPartPrefix
// and textPartBytes. That keeps Content-Length equal to the bytes written, so framing must change
// here and not in one of the two.
std::string KZPOSTRequest::streamPartSuffix(const BodyPart& part) const {
    return shouldSendBodyPartSuffix_ ? closingBoundary(part) : std::string();
}

// The prefix and suffix switches do not touch text parts. A first part with key "a" and value "1",
// followed by another part, gives 56 + 44 + 1 + 58 = 159 bytes.
std::string KZPOSTRequest::textPartBytes(const BodyPart& part) const {
    std::string bytes = part.hasInitialBoundary ? initialBoundary_ : std::string();
    bytes += "Content-Disposition: form-data; name=\"" + part.key + "\"\r\n\r\n";
    bytes += part.value;
    bytes += closingBoundary(part);
    return bytes;
}

std::string KZPOSTRequest::streamPartPrefix(const BodyPart& part) const {
    // Turning prefixes off drops the initial boundary along with the part headers.
    if (!shouldSendBodyPartPrefix_) return {};
    std::string bytes = part.hasInitialBoundary ? initialBoundary_ : std::string();
    bytes += "Content-Disposition: form-data; name=\"" + part.key + "\"; filename=\"" + part.fileName + "\"\r\n";
    bytes += "Content-Type: " + part.contentType + "\r\n\r\n";
    return bytes;
}

std::int64_t KZPOSTRequest::computeBodyLength() const {
    if (!isMultipartRequest_) return binaryDataRequestBody_ ? static_cast<std::int64_t>(binaryDataRequestBody_->size()) : 0;
    std::int64_t length = 0;
    for (const auto& part : postBodyParts_) {
        if (part.type == BodyPart::Type::Text) {
            length += static_cast<std::int64_t>(textPartBytes(part).size());
            continue;
        }
        // One unknown part makes the whole length unknown, since Content-Length covers the entire
        // body.
        if (part.expectedLength == KZInputStreamUnknownLength) return KZInputStreamUnknownLength;
        length += static_cast<std::int64_t>(streamPartPrefix(part).size()) + part.expectedLength +
                  static_cast<std::int64_t>(streamPartSuffix(part).size());
    }
    return length;
}

void KZPOSTRequest::setupForSending() {
    std::lock_guard lock(mutex_);
    // Lets a request that failed before run again; prepareForResend leaves this flag as it is.
    finished_ = false;
    if (isMultipartRequest_) {
        NSStream::createBoundInputStream(&consumerStream_, &producerStream_, kBufferSize);
        producerStream_->setDelegate(std::static_pointer_cast<KZPOSTRequest>(shared_from_this()));
        producerStream_->scheduleInRunLoop(*producerRunLoop_, NSDefaultRunLoopMode);
        request_.setHTTPBodyStream(consumerStream_);
        // Without parts there is no boundary and no Content-Type. The body is then empty with
        // length 0, and refillBuffer closes the producer at the first room event.
        if (!postBodyParts_.empty()) {
            currentStreamingBodyPartIndex_ = 0;
            makeBoundaries();
            request_.setValueForHTTPHeaderField("multipart/form-data; boundary=" + multipartStringBoundary_,
                                                "Content-Type");
        }
    } else {
        request_.setHTTPBody(binaryDataRequestBody_);
    }
    // Comes after makeBoundaries, because the boundary texts and flags add to the size of the
    // parts.
    postBodyLength_ = computeBodyLength();
    if (postBodyLength_ != KZInputStreamUnknownLength) {
        request_.setValueForHTTPHeaderField(std::to_string(static_cast<unsigned long long>(postBodyLength_)),
                                            "Content-Length");
    } else {
        // A value from an earlier setup or from addRequestHeader would otherwise stay and announce
        // a wrong length.
        request_.removeHTTPHeaderField("Content-Length");
        NSLog("Content length unknown, don't set it");
    }
    // Opened last: the room events that follow start the writing, which needs boundaries, part
    // index and length in place.
    if (isMultipartRequest_) producerStream_->open();
}

bool KZPOSTRequest::canResend() const {
    std::lock_guard lock(mutex_);
    // isStreamingFromInputStream stays true after a part has been fully sent, so it tells whether
    // reading ever began. A caller's stream whose turn had not come does not prevent a new
    // attempt.
    return std::none_of(postBodyParts_.begin(), postBodyParts_.end(), [](const BodyPart& part) {
        return part.source == BodyPart::Source::CallerStream && part.isStreamingFromInputStream;
    });
}

bool KZPOSTRequest::prepareForResend() {
    std::lock_guard lock(mutex_);
    // canResend locks mutex_ a second time on this thread, which works because the mutex is
    // recursive.
    if (!canResend()) return false;
    closeProducer();
    for (auto& part : postBodyParts_) {
        // Must come before the flags are cleared, since the flag tells whether the stream was
        // opened and scheduled here.
        if (part.isStreamingFromInputStream) closePartStream(part);
        part.prefixSent = part.isStreamingFromInputStream = part.inputStreamSent = false;
        // Files and data get new streams that start at the first byte; a caller's stream, unread
        // at this point, is kept.
        if (part.source == BodyPart::Source::File) part.inputStream = NSInputStream::inputStreamWithFileAtPath(part.filePath);
        if (part.source == BodyPart::Source::Data) part.inputStream = NSInputStream::inputStreamWithData(part.data);
    }
    // buffer_ may point into bufferOnHeap_, which is emptied below. With offset and limit both 0
    // the next write starts with refillBuffer.
    buffer_ = nullptr;
    bufferOffset_ = bufferLimit_ = 0;
    streamOffset_ = 0;
    currentStreamingBodyPartIndex_ = 0;
    currentInputStreamDrainedBeforeReachingEnd_ = false;
    bufferOnHeap_.clear();
    return true;
}

void KZPOSTRequest::closePartStream(BodyPart& part) {
    if (!part.inputStream) return;
    // The delegate goes first, so closing the stream cannot send an event back to this request.
    part.inputStream->setDelegate(nullptr);
    part.inputStream->close();
    part.inputStream->removeFromRunLoop(*producerRunLoop_, NSDefaultRunLoopMode);
}

void KZPOSTRequest::closeProducer() {
    if (!producerStream_) return;
    producerStream_->setDelegate(nullptr);
    producerStream_->close();
    producerStream_->removeFromRunLoop(*producerRunLoop_, NSDefaultRunLoopMode);
}

// Refills the buffer from the current part; false when nothing is to be written now (the body is
// complete, the part's stream ran dry, or the request failed).
bool KZPOSTRequest::refillBuffer() {
    while (true) {
        if (currentStreamingBodyPartIndex_ >= static_cast<int>(postBodyParts_.size())) {
            // Closing the writing end is what lets the reader see the end of the body.
            closeProducer();
            NSLog("HTTPBody stream closed.");
            return false;
        }
        BodyPart& part = postBodyParts_[currentStreamingBodyPartIndex_];
        bufferOffset_ = 0;
        if (part.type == BodyPart::Type::Text) {
            NSLog("Send text part. %s", part.key.c_str());
            // The text goes out as one buffer. The index moves on at once, although the bytes are
            // still to be written; it names the part to fetch from next, while bufferOffset_
            // tracks what has left.
            refillText_ = textPartBytes(part);
            ++currentStreamingBodyPartIndex_;
        } else if (!part.prefixSent && shouldSendBodyPartPrefix_) {
            NSLog("Send file prefix. %s : %s", part.fileName.c_str(), part.contentType.c_str());
            refillText_ = streamPartPrefix(part);
            part.prefixSent = true;
        } else if (!part.inputStreamSent) {
            auto stream = part.inputStream;
            // Runs once for each stream part, when its turn comes. It is here that the request
            // becomes the delegate of the stream and gets its events.
            if (!part.isStreamingFromInputStream) {
                bufferOnHeap_.resize(kBufferSize);
                stream->setDelegate(std::static_pointer_cast<KZPOSTRequest>(shared_from_this()));
                stream->scheduleInRunLoop(*producerRunLoop_, NSDefaultRunLoopMode);
                stream->open();
                part.isStreamingFromInputStream = true;
                NSLog("Sending file data....");
            }
            long n = 0;
            // Reading without available bytes could block the run loop thread. A count of 0 can
            // mean the end or just a pause; the stream status tells them apart below.
            if (stream->hasBytesAvailable()) n = stream->read(bufferOnHeap_.data(), bufferOnHeap_.size());
            if (n < 0 || stream->streamStatus() == NSStreamStatusError) {
                finishWithMessage("Failed to read from input stream while generating HTTPBodyStream.");
                return false;
            }
            if (n > 0) {
                buffer_ = bufferOnHeap_.data();
                bufferLimit_ = static_cast<std::size_t>(n);
                return true;
            }
            if (stream->streamStatus() != NSStreamStatusAtEnd) {
                // The producer's room event has been used up without a write, so the part's own
                // stream must restart the writing; this flag tells streamHandleEvent to do so.
                currentInputStreamDrainedBeforeReachingEnd_ = true;
                return false;
            }
            NSLog("Current input stream ended (NSStreamStatusAtEnd)");
            closePartStream(part);
            part.inputStreamSent = true;
            // The read buffer can go, because refillBuffer is called only after the last byte of
            // the previous buffer was written.
            bufferOnHeap_.clear();
            NSLog("Send file suffix.");
            refillText_ = streamPartSuffix(part);
            ++currentStreamingBodyPartIndex_;
        } else {
            ++currentStreamingBodyPartIndex_;
            continue;
        }
        // The text is empty when suffixes are off. A write of zero bytes would count as a failure
        // in writeBytesToProducerStream, so the loop goes straight to the next part or to the
        // closing.
        if (refillText_.empty()) continue;
        // buffer_ now points into refillText_, which must stay unchanged until all of it is
        // written.
        buffer_ = reinterpret_cast<const std::uint8_t*>(refillText_.data());
        bufferLimit_ = refillText_.size();
        return true;
    }
}

void KZPOSTRequest::writeBytesToProducerStream() {
    if (finished_ || !producerStream_) return;
    if (producerStream_->streamStatus() != NSStreamStatusOpen) return;
    if (!producerStream_->hasSpaceAvailable()) return;  // the next room event writes
    if (bufferOffset_ >= bufferLimit_ && !refillBuffer()) return;
    long written = producerStream_->write(buffer_ + bufferOffset_, bufferLimit_ - bufferOffset_);
    if (written <= 0) {
        finishWithMessage("Failed to write to HTTPBody stream.");
        return;
    }
    // The producer may take only some of the bytes. If it takes 100 of 250, the next call writes
    // the other 150 before refillBuffer is asked again.
    bufferOffset_ += static_cast<std::size_t>(written);
    streamOffset_ += static_cast<std::uint64_t>(written);
}

void KZPOSTRequest::streamHandleEvent(NSStream& stream, NSStreamEvent event) {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    if (producerStream_ && &stream == producerStream_.get()) {
        switch (event) {
            case NSStreamEventHasSpaceAvailable: writeBytesToProducerStream(); break;
            case NSStreamEventErrorOccurred: finishWithError(stream.streamError()); break;
            // After a complete body closeProducer has already removed the delegate, so an end that
            // arrives here came too early and counts as a failure.
            case NSStreamEventEndEncountered: finishWithMessage("HTTP producer stream ended."); break;
            default: break;
        }
        return;
    }
    if (currentStreamingBodyPartIndex_ >= static_cast<int>(postBodyParts_.size())) return;
    BodyPart& part = postBodyParts_[currentStreamingBodyPartIndex_];
    // Events from parts other than the current one are ignored; their streams are read when their
    // turn comes.
    if (part.type != BodyPart::Type::Stream || part.inputStream.get() != &stream) return;
    switch (event) {
        case NSStreamEventHasBytesAvailable:
            // Without a pause the producer's room events already pull the bytes, so this event has
            // nothing to do.
            if (currentInputStreamDrainedBeforeReachingEnd_) {
                currentInputStreamDrainedBeforeReachingEnd_ = false;
                writeBytesToProducerStream();
            }
            break;
        case NSStreamEventEndEncountered:
            currentInputStreamDrainedBeforeReachingEnd_ = false;
            // Writes what is left of the current buffer, or lets refillBuffer find the end of the
            // stream and go on to the closing boundary.
            writeBytesToProducerStream();
            break;
        case NSStreamEventErrorOccurred: finishWithError(stream.streamError()); break;
        default: break;
    }
}

void KZPOSTRequest::finishWithMessage(const std::string& message) {
    finishWithError(NSError::errorWithDomain(KZPOSTRequestErrorDomain, 0, {{NSLocalizedDescriptionKey, Value(message)}}));
}

void KZPOSTRequest::finishWithError(const NSErrorPtr& error) {
    // Set first, so that later events are ignored.
    finished_ = true;
    closeProducer();
    producerStream_.reset();
    // The index can already be past the last part, because it moves on before the last bytes are
    // written.
    if (currentStreamingBodyPartIndex_ < static_cast<int>(postBodyParts_.size())) {
        BodyPart& part = postBodyParts_[currentStreamingBodyPartIndex_];
        if (part.type == BodyPart::Type::Stream && part.isStreamingFromInputStream) closePartStream(part);
    }
    // Comes last, when the streams are closed. Events arrive here with mutex_ held; as it is
    // recursive, the delegate can call back into the request on the same thread. A delegate that
    // no longer exists is passed over.
    if (auto delegate = delegate_.lock()) delegate->postRequestDidFailWithError(*this, error);
}
