#pragma once

// The simple upload: one streamed POST request sent through the URL connection, its answer kept.
// It shares the upload interface with the chunked upload; the upload manager runs it on a thread of
// its own. It keeps no resume record: an interrupted simple upload starts again from its first byte.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/UploadManager/KZPOSTRequest.h"
#include "app/UploadManager/KZUploadBase.h"
#include "platform/foundation/ns_url_connection.h"

class KZUpload;

// The upload operation running an upload hears each change of state at once, on the changing thread.
class KZUploadOperationDelegate {
public:
    virtual ~KZUploadOperationDelegate() = default;
    virtual void uploadDidChangeState(KZUpload& upload, std::int32_t state) = 0;
};

// The error of an upload refused by its server.
inline constexpr const char* KZUploadErrorDomain = "KZUploadError";

class KZUpload : public KZUploadBase, public KZPostRequestDelegate, public NSURLConnectionDelegate {
public:
    static std::shared_ptr<KZUpload> initWithName(const std::string& name, const KZPOSTRequestPtr& postRequest);

    void setExpectedStreamLength(std::int64_t length, const std::string& contentType, const std::string& fileName,
                                 const std::shared_ptr<NSInputStream>& stream) override;
    // Hands the upload to the shared upload manager; always false.
    bool queue() override;
    void pause() override;
    // Sends the whole request again, its body made afresh from its parts.
    void resume() override;
    void cancel() override;
    // Called by the upload operation on its thread.
    void start();

    std::string name() const override { return name_; }
    std::optional<NSHTTPURLResponse> response() const override;
    double activeUploadDuration() const override { return 0; }
    double passiveUploadDuration() const override { return 0; }
    float averageRate() const override { return 0; }
    float currentRate() const override { return 0; }
    std::optional<NSDate> dateQueued() const override;
    std::optional<NSDate> dateFinished() const override;
    Value resumeData() const override { return Value(); }
    void setNotificationDispatchQueue(DispatchQueuePtr queue) override;

    std::shared_ptr<KZUploadOperationDelegate> operationDelegate() const;
    void setOperationDelegate(const std::shared_ptr<KZUploadOperationDelegate>& delegate);
    KZPOSTRequestPtr postRequest() const;

    // A simple upload always starts from its first byte: offset 0, no error, at once.
    static void resumeOffsetForUploadResumeData(const Value& resumeData, const KZUploadResumeOffsetCompletion& completion);
    static bool isPausable() { return false; }

    void postRequestDidFailWithError(KZPOSTRequest& request, const NSErrorPtr& error) override;

    void connectionDidReceiveResponse(NSURLConnection&, const NSHTTPURLResponsePtr& response) override;
    void connectionDidReceiveData(NSURLConnection&, const NSData& data) override;
    void connectionDidSendBodyData(NSURLConnection&, long long bytesWritten, long long totalBytesWritten,
                                   long long totalBytesExpectedToWrite) override;
    void connectionDidFinishLoading(NSURLConnection&) override;
    void connectionDidFailWithError(NSURLConnection&, const NSErrorPtr& error) override;

private:
    KZUpload(const std::string& name, const KZPOSTRequestPtr& postRequest);
    void uploadFromScratch();
    void finishWithError(NSErrorPtr error);
    void cleanupResources();
    void setState(std::int32_t state);
    void setBytesTotal(std::uint64_t bytesTotal);
    bool isCurrentConnection(const NSURLConnection& connection) const;

    bool connectionDidFailWithError_ = false;
    bool responseResultedWithError_ = false;
    std::int32_t errorResponseStatusCode_ = -1;
    std::int64_t lastProgressNotificationIncrementUploadSize_ = 0;
    std::string name_;
    std::optional<NSDate> dateQueued_;
    std::optional<NSDate> dateFinished_;
    NSHTTPURLResponsePtr response_;
    std::weak_ptr<KZUploadOperationDelegate> operationDelegate_;
    KZPOSTRequestPtr postRequest_;
    NSURLConnectionPtr connection_;
};

using KZUploadPtr = std::shared_ptr<KZUpload>;
