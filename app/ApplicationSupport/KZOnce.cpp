/*
 * Runs a callback once per token, with the memory kept as booleans in the application settings.
 * Executed and forced marks share one key scheme, a context and the token joined by a dot.
 */
#include "app/ApplicationSupport/KZOnce.h"

namespace {
const char* const kExecutedContext = "executedOnceTokens";
const char* const kForcedContext = "forcedOnceTokens";

std::string keyFor(const std::string& context, const std::string& token) {
    return context + "." + token;
}
}  // namespace

std::shared_ptr<KZOnce> KZOnce::sharedInstance() {
    static auto once = std::make_shared<KZOnce>(KZApplicationSettings::sharedInstance());
    return once;
}

void KZOnce::executeBlock(const std::function<void()>& block, const std::string& token) {
    if (token.empty()) return;
    if (isExecuted(token) && !isForced(token)) return;
    // The mark is written only after the block returns, so a block that throws can run again. An
    // empty block still marks its token.
    if (block) block();
    setValue(true, token, true);
}

void KZOnce::setValue(bool value, const std::string& token, bool autoSave) {
    appSettings_->writeBool(value, keyFor(kExecutedContext, token), autoSave);
}

// Needs the full key, such as "executedOnceTokens.intro"; a bare token would miss the mark.
void KZOnce::resetToken(const std::string& key, bool) {
    appSettings_->resetForKey(key, true);
}

bool KZOnce::isExecuted(const std::string& token) const {
    return queryContext(kExecutedContext, token);
}

bool KZOnce::isForced(const std::string& token) const {
    return queryContext(kForcedContext, token);
}

bool KZOnce::queryContext(const std::string& context, const std::string& token) const {
    return appSettings_->readBoolForKey(keyFor(context, token));
}
