#pragma once

// Fetches the cloud's share policy and remembers when it last did so successfully (user default
// "KZCloudPolicyFetcher_lastFetchDate"), so the cloud device asks for it at most every two days.

#include <memory>
#include <optional>

#include "app/Device/KZMediaAPIClient.h"
#include "platform/foundation/ns_date.h"

class KZCloudPolicyFetcher : public NSObject {
public:
    explicit KZCloudPolicyFetcher(std::shared_ptr<KZMediaAPIClient> client) : mediaAPIClient_(std::move(client)) {}
    static std::shared_ptr<KZCloudPolicyFetcher> initWithMediaApiClient(std::shared_ptr<KZMediaAPIClient> client);

    // The client's answer, on its response queue; a fetch without error becomes the last fetch date.
    void fetchSharePolicyWithCompletion(KZMediaAPIClient::AnswerCompletion completion);
    std::optional<NSDate> lastFetchDate() const;
    // Stores the date (none removes it) and writes the defaults at once.
    void setLastFetchDate(const std::optional<NSDate>& date);
    // No successful fetch yet, or the last one more than two days (172,800 s) ago.
    bool shouldFetchSharePolicy() const;

    const std::shared_ptr<KZMediaAPIClient>& mediaAPIClient() const { return mediaAPIClient_; }

private:
    std::shared_ptr<KZMediaAPIClient> mediaAPIClient_;
};
