#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/ns_object.h"

class UIAlertView;
class UIAlertViewDelegate;
class UIViewController;

// Settings of the rating flow: the significant events (default 5) and the days since the first use
// (default 3) after which the alert may show.
inline const char* const RatingPromptSignificantEventsUntilPromptKey = "ratingPromptSignificantEventsUntilPrompt";
inline const char* const RatingPromptDaysUntilPromptKey = "ratingPromptDaysUntilPrompt";

// The client of the rating-prompt and feedback service: configured with the app's key at launch, it
// counts the significant events of an app identifier and, once enough events and days since the first
// use came together, asks the user for a rating (title "RP_RATE_TITLE", message "RP_RATE_MESSAGE", the
// buttons "RP_NO_THANKS", "RP_RATE_NOW" and "RP_REMIND_LATER"). A rating or a refusal ends the flow for
// the app version; "later" starts the count and the days again. The flow's state lives in the user
// defaults under "ratingPrompt.<app identifier>". The feedback side keeps the initial user e-mail and
// name that its form starts with. Nothing goes over the network. Callable from any thread, except
// the alert, which is shown on the main thread.
class RatingPromptClient : public NSObject {
public:
    static std::shared_ptr<RatingPromptClient> sharedClient();
    RatingPromptClient();

    void setAPIKey(const std::string& key);
    bool hasAPIKey() const;
    void setEmailFieldEnabled(bool enabled);
    bool emailFieldEnabled() const;

    // The feedback side's initial values.
    void setInitialUserEmail(const std::string& email);
    std::string initialUserEmail() const;
    void setInitialUserName(const std::string& name);
    std::string initialUserName() const;

    // The rating flow of an app identifier.
    void logSignificantEvent(const std::string& appID);
    bool ratingConditionsAreMet(const std::string& appID) const;
    // Shows the rating alert for a screen that is on screen when the conditions are met; true when shown.
    bool showRatingFlowFromViewControllerIfConditionsAreMet(const std::string& appID,
                                                            const std::shared_ptr<UIViewController>& screen);
    // The alert shown now; null when none.
    std::shared_ptr<UIAlertView> ratingAlert() const;

private:
    class AlertDelegate;
    void alertChoseButton(const std::string& appID, long buttonIndex);

    mutable std::mutex mutex_;
    std::string apiKey_;
    bool emailFieldEnabled_ = true;
    std::string initialUserEmail_;
    std::string initialUserName_;
    std::shared_ptr<UIAlertView> alert_;
    std::shared_ptr<UIAlertViewDelegate> alertDelegate_;
};
