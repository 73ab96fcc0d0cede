#include "platform/services/rating_prompt_client.h"

std::shared_ptr<RatingPromptClient> RatingPromptClient::sharedClient() {
    static auto client = std::make_shared<RatingPromptClient>();
    return client;
}

void RatingPromptClient::setAPIKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    apiKey_ = key;
}

bool RatingPromptClient::hasAPIKey() const {
    std::lock_guard lock(mutex_);
    return !apiKey_.empty();
}

void RatingPromptClient::setEmailFieldEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    emailFieldEnabled_ = enabled;
}

bool RatingPromptClient::emailFieldEnabled() const {
    std::lock_guard lock(mutex_);
    return emailFieldEnabled_;
}
