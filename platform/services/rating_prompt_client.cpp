/*
 * Decides when to ask the user for a rating and remembers the answer, in one user-defaults
 * dictionary per app identifier. Logged events raise a count; the conditions compare that count,
 * the days since the first use and the finished version with the settings; the show method puts up
 * the alert when they hold. The tapped button comes back through AlertDelegate to
 * alertChoseButton(), which ends the flow for this version or restarts it. mutex_ guards the
 * members and each read-change-write of the state, and is not recursive, so it is released before
 * one public method calls another.
 */
#include "platform/services/rating_prompt_client.h"

#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/services/service_settings.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_view_controller.h"
#include "platform/uikit/ui_window.h"

namespace {

const char* const kFirstUseDate = "firstUseDate";
const char* const kSignificantEvents = "significantEvents";
// The app version whose flow has ended; another version may ask again.
const char* const kFinishedVersion = "finishedVersion";
// The refusal is the alert's cancel button at 0 and the others follow in the order given: rate now
// 1, remind later 2.
constexpr long kNoThanksButton = 0;
constexpr long kRateNowButton = 1;

std::string stateKey(const std::string& appID) {
    return "ratingPrompt." + appID;
}

std::string appVersion() {
    return NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion").stringValue();
}

// Returns a copy, empty when nothing usable is stored; changes last only after writeState().
ValueDictionary readState(const std::string& appID) {
    Value state = NSUserDefaults::standardUserDefaults()->dictionaryForKey(stateKey(appID));
    return state.isDictionary() ? *state.asDictionary() : ValueDictionary{};
}

void writeState(const std::string& appID, ValueDictionary state) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value(std::move(state)), stateKey(appID));
    defaults->synchronize();
}

// The state with its first use recorded now when it has none.
ValueDictionary startedState(const std::string& appID) {
    // Nothing is written here, so a date filled in for a caller that does not save is gone
    // afterwards.
    ValueDictionary state = readState(appID);
    if (!state[kFirstUseDate].isDate()) state[kFirstUseDate] = Value(NSDate::date());
    return state;
}

// Only an empty setting takes the fallback; "0" is a value of its own and drops that condition.
std::int64_t settingOr(const char* key, std::int64_t fallback) {
    const std::string text = serviceSetting(key);
    return text.empty() ? fallback : Value(text).integerValue();
}

}  // namespace

// Holds the client weakly because the client owns this delegate; a strong pointer would keep both
// alive for good.
class RatingPromptClient::AlertDelegate : public UIAlertViewDelegate {
public:
    AlertDelegate(std::weak_ptr<RatingPromptClient> client, std::string appID)
        : client_(std::move(client)), appID_(std::move(appID)) {}
    void alertViewClickedButtonAtIndex(UIAlertView&, long buttonIndex) override {
        if (auto client = client_.lock()) client->alertChoseButton(appID_, buttonIndex);
    }

private:
    std::weak_ptr<RatingPromptClient> client_;
    std::string appID_;
};

std::shared_ptr<RatingPromptClient> RatingPromptClient::sharedClient() {
    static auto client = std::make_shared<RatingPromptClient>();
    return client;
}

RatingPromptClient::RatingPromptClient() = default;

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

void RatingPromptClient::setInitialUserEmail(const std::string& email) {
    std::lock_guard lock(mutex_);
    initialUserEmail_ = email;
}

std::string RatingPromptClient::initialUserEmail() const {
    std::lock_guard lock(mutex_);
    return initialUserEmail_;
}

void RatingPromptClient::setInitialUserName(const std::string& name) {
    std::lock_guard lock(mutex_);
    initialUserName_ = name;
}

std::string RatingPromptClient::initialUserName() const {
    std::lock_guard lock(mutex_);
    return initialUserName_;
}

// A count not yet stored starts from 0. The lock spans reading and writing, so events logged from
// two threads both count.
void RatingPromptClient::logSignificantEvent(const std::string& appID) {
    std::lock_guard lock(mutex_);
    ValueDictionary state = startedState(appID);
    state[kSignificantEvents] = Value(state[kSignificantEvents].integerValue() + 1);
    writeState(appID, std::move(state));
}

bool RatingPromptClient::ratingConditionsAreMet(const std::string& appID) const {
    std::lock_guard lock(mutex_);
    ValueDictionary state = startedState(appID);
    if (state[kFinishedVersion].stringValue() == appVersion()) return false;
    // The interval to a past date is negative, hence the sign. A first use 259200 seconds ago
    // gives 3.0 days and meets the default. startedState() guarantees that the date exists.
    const double days = -state[kFirstUseDate].asDate()->timeIntervalSinceNow() / 86400.0;
    return state[kSignificantEvents].integerValue() >= settingOr(RatingPromptSignificantEventsUntilPromptKey, 5) &&
           days >= static_cast<double>(settingOr(RatingPromptDaysUntilPromptKey, 3));
}

bool RatingPromptClient::showRatingFlowFromViewControllerIfConditionsAreMet(const std::string& appID,
                                                                             const std::shared_ptr<UIViewController>& screen) {
    // isViewLoaded() is asked first, since view() would load a view that is not there yet.
    if (!screen || !screen->isViewLoaded() || !screen->view()->window()) return false;
    {
        std::lock_guard lock(mutex_);
        // One alert at a time for the whole client, whichever app identifier it is for.
        if (alert_ && alert_->isVisible()) return false;
    }
    // Called with the lock released, as it takes mutex_ itself.
    if (!ratingConditionsAreMet(appID)) return false;
    auto delegate = std::make_shared<AlertDelegate>(std::static_pointer_cast<RatingPromptClient>(shared_from_this()), appID);
    auto alert = std::make_shared<UIAlertView>(NSLocalizedString("RP_RATE_TITLE"), NSLocalizedString("RP_RATE_MESSAGE"),
                                               delegate, NSLocalizedString("RP_NO_THANKS"),
                                               std::vector<std::string>{NSLocalizedString("RP_RATE_NOW"),
                                                                        NSLocalizedString("RP_REMIND_LATER")});
    {
        // Stored before show(), so that a tap finds its delegate alive and ratingAlert() can see
        // the alert.
        std::lock_guard lock(mutex_);
        alert_ = alert;
        alertDelegate_ = delegate;
    }
    alert->show();
    return true;
}

std::shared_ptr<UIAlertView> RatingPromptClient::ratingAlert() const {
    std::lock_guard lock(mutex_);
    // alert_ is not cleared when the alert closes, so its visibility decides.
    return alert_ && alert_->isVisible() ? alert_ : nullptr;
}

void RatingPromptClient::alertChoseButton(const std::string& appID, long buttonIndex) {
    std::lock_guard lock(mutex_);
    ValueDictionary state = startedState(appID);
    if (buttonIndex == kNoThanksButton || buttonIndex == kRateNowButton) {
        state[kFinishedVersion] = Value(appVersion());
    } else {
        // Each button other than the two above means later: with the defaults, another 5 events
        // and 3 days must pass.
        state[kFirstUseDate] = Value(NSDate::date());
        state[kSignificantEvents] = Value(0);
    }
    writeState(appID, std::move(state));
}
