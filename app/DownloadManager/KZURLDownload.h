#pragma once

// One HTTP GET into a file on disk: chooses and creates the destination, continues a partial file with
// a checked byte range, can rewrite only a file's first bytes (header overwrite), deletes or keeps the
// partial file when it stops, and describes itself in a resume record. Every callback and every
// delegate call happens on the run loop that started it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_file_handle.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/foundation/ns_url_request.h"

class KZURLDownload;

class KZURLDownloadDelegate {
public:
    virtual ~KZURLDownloadDelegate() = default;
    // A server's challenge: whether the listener handles its protection space (else the 401 is the
    // answer), the challenge to answer, and one withdrawn unanswered; whether stored credentials may serve.
    virtual bool downloadCanAuthenticateAgainstProtectionSpace(KZURLDownload&, const NSURLProtectionSpace&) { return false; }
    virtual void downloadDidCancelAuthenticationChallenge(KZURLDownload&, const NSURLAuthenticationChallengePtr&) {}
    virtual void downloadDidReceiveAuthenticationChallenge(KZURLDownload&, const NSURLAuthenticationChallengePtr&) {}
    virtual bool downloadShouldUseCredentialStorage(KZURLDownload&) { return true; }
    virtual void downloadDecideDestinationWithSuggestedFilename(KZURLDownload&, const std::string& /*path*/) {}
    virtual void downloadDidBegin(KZURLDownload&) {}
    virtual void downloadDidCreateDestination(KZURLDownload&, const std::string& /*path*/) {}
    // Every answer other than 206, once the file is ready.
    virtual void downloadDidReceiveResponse(KZURLDownload&, const NSHTTPURLResponsePtr&) {}
    virtual void downloadDidReceiveDataOfLength(KZURLDownload&, std::uint32_t /*length*/) {}
    // Whether data sent with a content encoding is decoded before it is written; no answer is asked
    // for, since a download never asks the server to encode (canResumeDownloadDecodedWithEncodingMIMEType).
    virtual bool downloadShouldDecodeSourceDataOfMIMEType(KZURLDownload&, const std::string& /*mimeType*/) { return true; }
    virtual void downloadWillResumeWithResponse(KZURLDownload&, const NSHTTPURLResponsePtr&, std::int64_t /*fromByte*/) {}
    virtual std::optional<NSURLRequest> downloadWillSendRequest(KZURLDownload&, const NSURLRequest& request,
                                                                const NSHTTPURLResponsePtr& /*redirectResponse*/) {
        return request;
    }
    virtual void downloadDidFailWithError(KZURLDownload&, const NSErrorPtr&) {}
    virtual void downloadDidFinish(KZURLDownload&) {}
};

inline const char* const KZURLDownloadErrorDomain = "KZURLDownload";
// Errors of this domain with a code from 300 to 599 are the HTTP status of a refused answer.

class KZURLDownload : public NSURLConnectionDelegate, public std::enable_shared_from_this<KZURLDownload> {
public:
    static std::shared_ptr<KZURLDownload> initWithRequest(const NSURLRequest& request, std::weak_ptr<KZURLDownloadDelegate> delegate);
    static std::shared_ptr<KZURLDownload> initWithResumeData(const NSData& record, std::weak_ptr<KZURLDownloadDelegate> delegate,
                                                             const std::string& path);
    static std::shared_ptr<KZURLDownload> initForHeaderOverwrite(const NSURLRequest& request, std::weak_ptr<KZURLDownloadDelegate> delegate,
                                                                 const std::string& path, std::int32_t headerSize);

    // Takes effect only the first time, before the first answer.
    void setDestination(const std::string& path, bool allowOverwrite);
    bool deletesFileUponFailure() const { return deletesFileUponFailure_; }
    void setDeletesFileUponFailure(bool deletes) { deletesFileUponFailure_ = deletes; }
    void cancel();
    // The owner's lock, held through every connection callback: the owner may stop the download from
    // another thread while its callbacks run on the download's own.
    void setCallbackLock(std::shared_ptr<std::recursive_mutex> lock) { callbackLock_ = std::move(lock); }

    const NSURLRequest& request() const { return request_; }
    const NSHTTPURLResponsePtr& response() const { return response_; }
    const NSURL& destinationURL() const { return destinationURL_; }
    // Built afresh: "downloadPath", "destinationPath" once a destination was chosen, and the first
    // answer's validator and total so that a resume is refused by a changed file.
    NSData resumeData();

    static NSData resumeDataFromResumeData(const NSData& record, const NSURL& url);
    static bool canResumeDownloadDecodedWithEncodingMIMEType(const std::string&) { return false; }
    static std::string nextAvailableFilePath(const std::string& base, const std::string& extension);
    static NSURL defaultDestinationURLFromResponse(const NSHTTPURLResponse& response);
    // The server's name for the file cut to a plain file name: no separators, "..", leading dot or
    // control characters, at most 255 bytes; "download" when nothing is left.
    static std::string safeFileName(const std::string& suggested);

    // NSURLConnectionDelegate
    std::optional<NSURLRequest> connectionWillSendRequest(NSURLConnection&, const NSURLRequest& request,
                                                          const NSHTTPURLResponsePtr& redirectResponse) override;
    void connectionDidReceiveResponse(NSURLConnection&, const NSHTTPURLResponsePtr&) override;
    void connectionDidReceiveData(NSURLConnection&, const NSData&) override;
    void connectionDidFinishLoading(NSURLConnection&) override;
    void connectionDidFailWithError(NSURLConnection&, const NSErrorPtr&) override;
    bool connectionShouldUseCredentialStorage(NSURLConnection&) override;
    bool connectionCanAuthenticateAgainstProtectionSpace(NSURLConnection&, const NSURLProtectionSpace& space) override;
    void connectionDidReceiveAuthenticationChallenge(NSURLConnection&, const NSURLAuthenticationChallengePtr& challenge) override;
    void connectionDidCancelAuthenticationChallenge(NSURLConnection&, const NSURLAuthenticationChallengePtr& challenge) override;

    explicit KZURLDownload(std::weak_ptr<KZURLDownloadDelegate> delegate) : delegate_(std::move(delegate)) {}

private:
    NSURLRequest buildRequest(bool ranged) const;
    void startConnection(NSURLRequest request);
    void chooseDestination(const NSHTTPURLResponsePtr& response);
    NSURL destinationURLWithPath(const std::string& path, bool allowOverwrite, const NSHTTPURLResponse* response) const;
    void checkRange(const NSHTTPURLResponsePtr& response);
    void restartFromBeginning();
    void stop();
    void fail(const NSErrorPtr& error);
    void rememberValidator(const NSHTTPURLResponse& response);
    std::shared_ptr<KZURLDownloadDelegate> delegate() const { return delegate_.lock(); }
    std::unique_lock<std::recursive_mutex> holdCallbackLock() const {
        return callbackLock_ ? std::unique_lock(*callbackLock_) : std::unique_lock<std::recursive_mutex>();
    }

    bool destinationPathRequested_ = false;
    bool deletesFileUponFailure_ = true;
    bool allowOverwrite_ = false;
    bool isDownloading_ = false;
    bool isOverwritingHeader_ = false;
    bool destinationFileCreated_ = false;
    std::int32_t headerSize_ = 0;
    std::string requestedFileName_;
    std::int64_t resumeOffset_ = 0;
    std::int64_t bytesExpected_ = 0;
    std::int64_t bytesReceived_ = 0;
    // The first answer's ETag (else Last-Modified) and full size; sent back as If-Range on a resume.
    std::string validator_;
    std::int64_t recordedTotal_ = -1;
    NSFileHandlePtr downloadFileHandle_;
    NSData resumeData_;
    NSURL downloadURL_;
    NSURLConnectionPtr connection_;
    NSURLRequest request_;
    NSHTTPURLResponsePtr response_;
    std::weak_ptr<KZURLDownloadDelegate> delegate_;
    NSURL destinationURL_;
    std::shared_ptr<std::recursive_mutex> callbackLock_;
};

using KZURLDownloadPtr = std::shared_ptr<KZURLDownload>;
