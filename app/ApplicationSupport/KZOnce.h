#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/ApplicationSupport/KZApplicationSettings.h"

// Run-once callbacks keyed by a token and remembered in the settings ("executedOnceTokens.<token>");
// a true "forcedOnceTokens.<token>" setting makes a token run every time.
class KZOnce : public NSObject {
public:
    static std::shared_ptr<KZOnce> sharedInstance();
    explicit KZOnce(std::shared_ptr<KZApplicationSettings> appSettings) : appSettings_(std::move(appSettings)) {}

    void executeBlock(const std::function<void()>& block, const std::string& token);
    void setValue(bool value, const std::string& token, bool autoSave);
    // Removes exactly the given settings key (no prefix added) and saves.
    void resetToken(const std::string& key, bool autoSave);
    bool isExecuted(const std::string& token) const;
    bool isForced(const std::string& token) const;
    bool queryContext(const std::string& context, const std::string& token) const;

private:
    std::shared_ptr<KZApplicationSettings> appSettings_;
};
