#pragma once

// A media-API client played by a test: every call is recorded by its operation name, and the test
// answers each operation with the scripted answer it sets (none: the call stays unanswered).

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Device/KZMediaAPIClientResults.h"
#include "app/Device/KZMediaAPIProtocol.h"
#include "platform/dispatch/queue.h"

class ScriptedMediaAPIClient : public KZMediaAPIProtocol {
public:
    explicit ScriptedMediaAPIClient(std::shared_ptr<KZDevice> device = nullptr) : device_(std::move(device)) {}

    NSURL longPollURL() const override { return longPoll; }
    void pollMediaInfoStatusAfterInterval(int interval, double, RequestCompletion completion) override {
        record("pollMediaInfoStatusAfterInterval");
        {
            std::lock_guard lock(mutex_);
            pollIntervals_.push_back(interval);
        }
        if (pollAnswer) pollAnswer(completion);
    }
    void executeAuthorizedServicePing(PingCompletion completion, double timeout) override {
        record("executeAuthorizedServicePing");
        {
            std::lock_guard lock(mutex_);
            pingTimeouts_.push_back(timeout);
        }
        if (pingAnswer) pingAnswer(completion);
    }
    void pingUsers(UsersCompletion completion) override {
        record("pingUsers");
        if (pingUsersAnswer) pingUsersAnswer(completion);
    }
    void retrieveHubContent(ContentCompletion completion, bool onlyModifiedContent, std::int64_t, std::int64_t) override {
        record("retrieveHubContent");
        {
            std::lock_guard lock(mutex_);
            contentOnlyModified_.push_back(onlyModifiedContent);
        }
        if (contentAnswer) contentAnswer(completion);
    }
    void resolvePlaybackURL(const std::shared_ptr<KZMediaItem>&, int, const std::optional<std::string>&,
                            const std::optional<std::string>&, const NSObjectPtr&, PlaybackCompletion completion) override {
        record("resolvePlaybackURL");
        if (playbackAnswer) playbackAnswer(completion);
    }
    void resolveDownloadURL(const std::shared_ptr<KZMediaItem>&, const std::optional<std::string>&,
                            const std::optional<std::string>&, unsigned, DownloadCompletion completion) override {
        record("resolveDownloadURL");
        if (downloadAnswer) downloadAnswer(completion);
    }
    void stopSession(const std::string&, ErrorCompletion completion) override { answerError("stopSession", completion); }
    void putResumeOffset(const std::shared_ptr<KZMediaItem>&, SuccessCompletion completion) override {
        record("putResumeOffset");
        if (completion) completion(!errorAnswer, errorAnswer);
    }
    void deleteMediaItem(const std::shared_ptr<KZMediaItem>&, ErrorCompletion completion) override {
        answerError("deleteMediaItem", completion);
    }
    void renameEntity(const std::shared_ptr<KZMediaEntity>&, const std::string&, ErrorCompletion completion) override {
        answerError("renameEntity", completion);
    }
    NSURL resolveUploadURL() const override { return uploadURL; }
    std::shared_ptr<KZDevice> device() const override { return device_.lock(); }
    Value contentModDateOnLastRetrieval() const override { return contentModDate; }
    Value timestampJustAcquiredByPollToBeUsedForContentRefresh() const override { return pollTimestamp; }
    void setTimestampJustAcquiredByPollToBeUsedForContentRefresh(const Value& timestamp) override { pollTimestamp = timestamp; }

    // The operations called so far, in order.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // For each listing asked for so far, in order, whether it asked only for the modified content.
    std::vector<bool> contentOnlyModified() const {
        std::lock_guard lock(mutex_);
        return contentOnlyModified_;
    }

    // The time-outs of the pings so far, in order.
    std::vector<double> pingTimeouts() const {
        std::lock_guard lock(mutex_);
        return pingTimeouts_;
    }
    // The interval of each poll asked for, in order.
    // Pings answer in turn from the front of the list (none left: refused), on the main queue.
    void answerPingsFrom(std::vector<NSErrorPtr>& results) {
        pingAnswer = [&results](const PingCompletion& completion) {
            NSErrorPtr error = results.empty() ? mediaAPIError("", -1004, "refused") : results.front();
            if (!results.empty()) results.erase(results.begin());
            DispatchQueue::main()->async([completion, error] { completion(!error, error); });
        };
    }
    std::vector<int> pollIntervals() const {
        std::lock_guard lock(mutex_);
        return pollIntervals_;
    }

    NSURL longPoll;
    NSURL uploadURL;
    Value contentModDate;
    Value pollTimestamp;
    NSErrorPtr errorAnswer;  // the answer of the operations that answer only an error
    std::function<void(const RequestCompletion&)> pollAnswer;
    std::function<void(const PingCompletion&)> pingAnswer;
    std::function<void(const UsersCompletion&)> pingUsersAnswer;
    std::function<void(const ContentCompletion&)> contentAnswer;
    std::function<void(const PlaybackCompletion&)> playbackAnswer;
    std::function<void(const DownloadCompletion&)> downloadAnswer;

private:
    void record(const std::string& operation) {
        std::lock_guard lock(mutex_);
        calls_.push_back(operation);
    }
    void answerError(const std::string& operation, const ErrorCompletion& completion) {
        record(operation);
        if (completion) completion(errorAnswer);
    }

    // Weak, as the real client: the device holds its client.
    std::weak_ptr<KZDevice> device_;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<double> pingTimeouts_;
    std::vector<int> pollIntervals_;
    std::vector<bool> contentOnlyModified_;
};
