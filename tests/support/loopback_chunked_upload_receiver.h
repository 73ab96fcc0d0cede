#pragma once

// A receiver of chunked uploads on a loopback media-API peer, plain or TLS, under the upload URL U:
//   POST U/init?chunked=true[&multiple=true] and the legacy POST U?chunked=true: {"upload_id"};
//   POST U/images?upload_id=&name=: keeps the image, {"upload_id"};
//   POST U?upload_id=&offset=: takes only the next offset, {"upload_id","offset"}; any other offset
//     gets 400 {"offset": held};
//   POST U/commit?upload_id=: checks "hashsum" against its own kzcs1 of the bytes it holds and
//     "file_size" against their count (400 with a "message" when either differs), {"upload_id"};
//   GET U/upload_status?upload_id=: {"upload_id","offset"}, 404 {} for an unknown id;
//   PUT /v1/media_files?upload_id=: the cancel notice, recorded.
// Tests script failures per step (answers taken before the normal handling) or intercept requests.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/loopback_media_api_peer.h"

class LoopbackChunkedUploadReceiver {
public:
    enum class Step { Init, Image, Chunk, Commit, UploadStatus, CancelNotice };

    struct Upload {
        std::string id;
        bool multiple = false;
        bool legacyInit = false;
        std::string initBody;
        std::string bytes;             // what it holds, unless it only counts
        std::uint64_t received = 0;    // how many bytes it holds
        std::uint32_t runningSum = 0;  // kzcs1 of those bytes so far, without padding
        std::string image;
        std::string imageName;
        bool committed = false;
        std::string commitBody;
        bool checksumMatched = false;
        std::uint32_t checksum = 0;  // the receiver's own kzcs1 of the bytes held at the commit
    };
    struct CancelNotice {
        std::string uploadID;
        std::string body;
        std::map<std::string, std::string> headers;
    };
    struct ChunkRequest {
        std::string uploadID;
        std::uint64_t offset = 0;
        std::size_t length = 0;
    };

    // Sees each request of a step before the receiver handles it, with the upload it names (none
    // for an unknown id); an answer given is sent in place of the normal one.
    using Interceptor = std::function<std::optional<LoopbackMediaAPIAnswer>(Step step, const LoopbackMediaAPIRequest& request,
                                                                            Upload* upload)>;

    explicit LoopbackChunkedUploadReceiver(bool tls = false, std::string uploadPath = "/webapi/media_files");
    // Mounted on a peer of another service, whose responder passes on the requests under the upload path
    // through answer(); that peer must outlive the receiver's use.
    LoopbackChunkedUploadReceiver(LoopbackMediaAPIPeer& host, std::string uploadPath);

    LoopbackMediaAPIPeer& peer() { return *peer_; }
    std::string uploadURL() const { return peer_->urlFor(uploadPath_); }
    std::string hostAndPort() const { return peer_->hostAndPort(); }
    // The receiver's answer to a request of the upload protocol (404 for any other).
    std::optional<LoopbackMediaAPIAnswer> answer(const LoopbackMediaAPIRequest& request) { return respond(request); }

    // The next request of the step gets this answer (in order, one answer each).
    void script(Step step, LoopbackMediaAPIAnswer answer);
    // The next request of the step is taken as usual, but its answer is lost: the connection closes
    // unanswered, as when the network drops after the receiver took the request.
    void loseNextAnswer(Step step);
    void setInterceptor(Interceptor interceptor);

    std::vector<Upload> uploads() const;
    std::optional<Upload> upload(const std::string& id) const;
    std::vector<CancelNotice> cancelNotices() const;
    std::vector<ChunkRequest> chunkRequests() const;
    std::size_t stepCount(Step step) const;
    // Lets the receiver lose what it holds beyond `offset` (a receiver that kept less than it acknowledged).
    void truncate(const std::string& id, std::size_t offset);

    // Off: chunks are counted and summed but not kept (long runs).
    void setKeepsBytes(bool keeps);

    // The kzcs1 checksum of the bytes, computed independently of the client; the part of bytes at a
    // file position; the part of the zero bytes that pad a file of that length.
    static std::uint32_t kzcs1(const std::string& bytes);
    static std::uint32_t kzcs1Part(const char* bytes, std::size_t length, std::uint64_t position);
    static std::uint32_t kzcs1Padding(std::uint64_t length);

private:
    std::optional<LoopbackMediaAPIAnswer> respond(const LoopbackMediaAPIRequest& request);
    std::optional<LoopbackMediaAPIAnswer> handle(Step step, const LoopbackMediaAPIRequest& request,
                                                 const std::map<std::string, std::string>& query);

    std::string uploadPath_;
    mutable std::mutex mutex_;
    std::map<std::string, Upload> uploads_;
    std::map<Step, std::deque<LoopbackMediaAPIAnswer>> scripts_;
    std::map<Step, std::size_t> answersToLose_;
    std::map<Step, std::size_t> stepCounts_;
    std::vector<CancelNotice> cancelNotices_;
    std::vector<ChunkRequest> chunkRequests_;
    Interceptor interceptor_;
    int nextID_ = 1;
    bool keepsBytes_ = true;
    // Last: the peer's thread calls the receiver until the peer is gone.
    std::unique_ptr<LoopbackMediaAPIPeer> ownPeer_;
    LoopbackMediaAPIPeer* peer_;
};
