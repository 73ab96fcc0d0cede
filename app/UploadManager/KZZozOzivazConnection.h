#pragma once

// One attempt of a chunked-upload step: the step's POST request sent as a simple upload, whose ending
// is sorted into success (an answer below 400), a connection failure (no answer), or a failure answer.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/UploadManager/KZPOSTRequest.h"
#include "app/UploadManager/KZUpload.h"
#include "platform/dispatch/queue.h"

class KZZozOzivazConnection : public NSObject {
public:
    using SuccessHandler = std::function<void(const std::optional<NSHTTPURLResponse>&, const NSData&)>;
    using ConnectionFailureHandler = std::function<void(const NSErrorPtr&)>;
    using BadResponseHandler = std::function<void(const std::optional<NSHTTPURLResponse>&, const NSData&, std::int32_t)>;
    using ProgressChangeHandler = std::function<void(float)>;

    static std::shared_ptr<KZZozOzivazConnection> initWithPOSTRequest(
        const KZPOSTRequestPtr& postRequest, const std::string& name, DispatchQueuePtr notificationDispatchQueue,
        SuccessHandler successHandler, ConnectionFailureHandler connectionFailureHandler,
        BadResponseHandler badResponseHandler, ProgressChangeHandler progressChangeHandler);
    ~KZZozOzivazConnection() override;

    // Sends the request once; a second call while it runs does nothing.
    void start();
    // Stops observing and cancels the attempt; no handler is called after it (from any thread: the
    // attempt's notifications come on the notification queue, and a cancel may come from elsewhere).
    void cancel();

    const std::string& name() const { return name_; }
    double duration() const { return duration_; }
    static bool didUploadFailDueConnectionFailure(const KZUpload& upload);

private:
    KZZozOzivazConnection() = default;
    void cleanup();
    KZUploadPtr currentUpload();
    void uploadProgressDidChange();
    void uploadStateDidChange();

    KZPOSTRequestPtr postRequest_;
    DispatchQueuePtr notificationDispatchQueue_;
    SuccessHandler successHandler_;
    ConnectionFailureHandler connectionFailureHandler_;
    BadResponseHandler badResponseHandler_;
    ProgressChangeHandler progressChangeHandler_;
    std::mutex mutex_;  // guards upload_ and outcomeReported_
    KZUploadPtr upload_;
    double startTimestamp_ = 0;
    double endTimestamp_ = 0;
    std::string name_;
    double duration_ = 0;
    bool outcomeReported_ = false;
};

using KZZozOzivazConnectionPtr = std::shared_ptr<KZZozOzivazConnection>;
