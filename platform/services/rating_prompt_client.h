#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/ns_object.h"

// The client of the rating-prompt and feedback service: configured with the app's key at launch.
class RatingPromptClient : public NSObject {
public:
    static std::shared_ptr<RatingPromptClient> sharedClient();

    void setAPIKey(const std::string& key);
    bool hasAPIKey() const;
    void setEmailFieldEnabled(bool enabled);
    bool emailFieldEnabled() const;

private:
    mutable std::mutex mutex_;
    std::string apiKey_;
    bool emailFieldEnabled_ = true;
};
