#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "platform/foundation/ns_error.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_view_controller.h"

// What one playback error alert says and offers.
struct KZMediaPlayerErrorAlertContent {
    std::string title;    // localisation keys
    std::string message;  // already formatted when the row fills a format
    std::string actionButton;  // empty: none
};

// Turns the error that ended a player screen into one alert: title, message and, where the user can do
// something, an action (upload, download, open the page). Each alert keeps its own item and screen, so
// a second error shown before the first is answered does not change what the first one's button does.
class KZMediaPlayerErrorController : public NSObject, public UIAlertViewDelegate {
public:
    static std::shared_ptr<KZMediaPlayerErrorController> sharedInstance();

    // The alert's content for the error and item (the table of error domains and codes).
    static KZMediaPlayerErrorAlertContent alertContentForError(const NSErrorPtr& error, const KZMediaItemPtr& item);
    // Shows the alert at once; the resume offset is not used.
    UIAlertViewPtr showError(const NSErrorPtr& error, const KZMediaItemPtr& item, double resumeOffset,
                             const UIViewControllerPtr& viewController);
    void alertViewClickedButtonAtIndex(UIAlertView& alert, long buttonIndex) override;

    // The item and screen of the most recent alert still waiting for an answer.
    KZMediaItemPtr mediaItem() const;
    UIViewControllerPtr viewController() const;

private:
    struct PendingAlert {
        std::weak_ptr<UIAlertView> alert;
        KZMediaItemPtr item;
        UIViewControllerPtr viewController;
        std::string actionButton;
    };
    std::vector<PendingAlert> pending_;
};
