/*
 * Runs the privacy page: it lists the people who shared with the user and resets the activity
 * history. Each time the page appears signed in, it asks the cloud to update the senders, then
 * queries the library, and the query's answer fills the list the table reads. The history reset is
 * a separate path that goes from a confirming alert through a veil to a notification. Callbacks
 * hold the page weakly, so a late answer does nothing once the page is gone.
 */
#include "app/UI/ViewController/KZSharingSettingsViewController.h"

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/UIAlertView+KZ.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZHubDevice.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "app/UI/ViewController/KZSettingsLayouts.h"
#include "app/UI/ViewController/KZSettingsServices.h"
#include "app/UI/ViewController/KZSharedUIUtils.h"
#include "platform/foundation/ns_bundle.h"

namespace {
// Kept apart from the sender cells' identifier, so the two kinds of cell are not handed out for
// one another.
const char* const kNoParticipantsCellIdentifier = "KZSharingNoParticipantsCell";
}  // namespace

KZSharingSettingsViewController::KZSharingSettingsViewController(std::string nibName)
    : KZSettingsPageViewController(std::move(nibName)) {
    KZRegisterSettingsLayouts();
    setTitle(NSLocalizedString("SV_PRIVACY_NAVIGATION_TITLE"));
}

// Needs the page to be owned by a shared pointer already, so it must not be called from the
// constructor.
std::shared_ptr<KZSharingSettingsViewController> KZSharingSettingsViewController::self() {
    return std::static_pointer_cast<KZSharingSettingsViewController>(shared_from_this());
}

void KZSharingSettingsViewController::viewDidLoad() {
    KZSettingsPageViewController::viewDidLoad();
    if (!tableView) return;
    tableView->registerCellFactory(KZSharingSettingsPageCellIdentifier, [](const std::string& identifier) {
        return std::make_shared<KZSharingSettingsPageCell>(UITableViewCellStyleDefault, identifier);
    });
    // Weak, so that the table, which the page owns, does not in turn keep the page alive.
    tableView->setDataSource(std::weak_ptr<UITableViewDataSource>(self()));
    tableView->setDelegate(std::weak_ptr<UITableViewDelegate>(self()));
}

void KZSharingSettingsViewController::viewWillAppear(bool animated) {
    KZSettingsPageViewController::viewWillAppear(animated);
    // Signed out, the page swaps the containers and stops before any request. Both branches set
    // both containers, because the user may sign in or out between two appearances.
    if (!KZDeviceUIUtils::isUserSignedInToCloud()) {
        if (sharingTableViewContainer) sharingTableViewContainer->setHidden(true);
        if (notSignedInViewContainer) notSignedInViewContainer->setHidden(false);
        return;
    }
    if (sharingTableViewContainer) sharingTableViewContainer->setHidden(false);
    if (notSignedInViewContainer) notSignedInViewContainer->setHidden(true);
    std::weak_ptr<KZSharingSettingsViewController> weak = self();
    // A failed update still goes on to the library, so senders stored earlier can be listed; the
    // failure only adds the text the table is given for having no content.
    KZMediaActionUtils::updateShareSendersWithCompletion([weak](const NSErrorPtr& error) {
        auto page = weak.lock();
        if (!page) return;
        // The platform's tables draw no separator lines, so there are none to turn off.
        if (error && page->tableView)
            page->tableView->setNoContentText(NSLocalizedString("SV_SHARING_SETTINGS_FAILED_UPDATING_SHARE_PARTICIPANTS_MESSAGE"));
        page->loadShareSenders();
    });
    // The spinner stays up across both steps, the cloud update and the library query, and is taken
    // down when the query answers.
    if (KZDeviceUIUtils::isCloudDeviceConnected()) showSpinnerView(true);
}

void KZSharingSettingsViewController::loadShareSenders() {
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!library) return;
    std::weak_ptr<KZSharingSettingsViewController> weak = self();
    // Asks for senders ordered by the date they last shared; the rows keep the order of the
    // results.
    library->executeQuery(KZMediaQuery::queryForAllShareSendersSortedBy(KZMediaShareParticipantPropertyLastSharedFromDate),
                          [weak](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr& error) {
                              auto page = weak.lock();
                              if (!page) return;
                              // Comes before the error check, so the spinner goes away whether the
                              // query worked or not.
                              page->showSpinnerView(false);
                              // The old list is cleared only once new results are in hand; after
                              // an error the page keeps the senders it had.
                              if (!error && results) {
                                  page->shareParticipants_.clear();
                                  // Results come as general media entities; those that are not
                                  // participants are dropped by the cast.
                                  for (const auto& entity : *results)
                                      if (auto participant = std::dynamic_pointer_cast<KZMediaShareParticipant>(entity))
                                          page->shareParticipants_.push_back(participant);
                              }
                              // Reloads after a failure too, since the row count also depends on
                              // whether the cloud device is connected.
                              if (page->tableView) page->tableView->reloadData();
                          });
}

void KZSharingSettingsViewController::showSpinnerView(bool show) {
    // Created the first time it has to be shown; hiding before that does nothing. It starts
    // hidden, and the last line of the method is what reveals it.
    if (show && !spinnerView_) {
        spinnerView_ = KZSpinnerView::spinnerView();
        spinnerView_->setHidden(true);
        view()->addSubview(spinnerView_);
        spinnerView_->setCenter(view()->center());
    }
    if (spinnerView_) spinnerView_->setHidden(!show, true);
}

long KZSharingSettingsViewController::numberOfRowsInSection(UITableView&, long) {
    // Disconnected, the table is empty even if senders are loaded. Connected, an empty list still
    // takes one row, for the message that there are no participants; three senders take three
    // rows.
    if (!KZDeviceUIUtils::isCloudDeviceConnected()) return 0;
    return shareParticipants_.empty() ? 1 : static_cast<long>(shareParticipants_.size());
}

UITableViewCellPtr KZSharingSettingsViewController::cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    // The single row of an empty list fails this test and gets the message cell below, as does an
    // index beyond the list.
    if (!shareParticipants_.empty() && indexPath.row >= 0 && indexPath.row < static_cast<long>(shareParticipants_.size())) {
        auto cell = std::dynamic_pointer_cast<KZSharingSettingsPageCell>(table.dequeueReusableCellWithIdentifier(KZSharingSettingsPageCellIdentifier));
        if (!cell) cell = std::make_shared<KZSharingSettingsPageCell>(UITableViewCellStyleDefault, KZSharingSettingsPageCellIdentifier);
        // The name goes into the cell's own name label, so the label inherited from the base cell
        // is kept blank and cannot show through it.
        cell->textLabel()->setText("");
        configureCellForShareParticipant(cell, shareParticipants_[static_cast<std::size_t>(indexPath.row)]);
        return cell;
    }
    auto cell = table.dequeueReusableCellWithIdentifier(kNoParticipantsCellIdentifier);
    // The message is the same each time, so the cell is set up once on creation and a reused one
    // is returned as it is.
    if (!cell) {
        cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, kNoParticipantsCellIdentifier);
        const auto& label = cell->textLabel();
        // The lower limit for the shrinking that is turned on below; unless a positive size has
        // been set, the label keeps its own limit.
        if (minimumTableCellFontSize_ && *minimumTableCellFontSize_ > 0) label->setMinimumFontSize(*minimumTableCellFontSize_);
        label->setText(NSLocalizedString("SV_PRIVACY_NO_PARTICIPANTS"));
        label->setTextColor(KZAppearanceManager::tableCellTextColorForState(UIControlStateDisabled));
        label->setAdjustsFontSizeToFitWidth(true);
        label->setFont(KZAppearanceManager::tableCellFont());
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    }
    return cell;
}

void KZSharingSettingsViewController::configureCellForShareParticipant(const KZSharingSettingsPageCellPtr& cell,
                                                                     const KZMediaShareParticipantPtr& participant) {
    if (!cell || !participant) return;
    // The switch sends its block or unblock request for this participant, so it has to change
    // together with the name and picture.
    cell->setMediaShareParticipant(participant);
    if (cell->nameLbl()) cell->nameLbl()->setText(participant->displayName().value_or(""));
    const NSURL imageURL = participant->imageURL();
    const bool hasImage = !imageURL.absoluteString().empty();
    auto placeholder = hasImage ? UIImagePtr() : KZSharedUIUtils::placeholderImageForShareId(participant->shareID());
    if (const auto& photo = cell->photoMediaItemArtworkView())
        photo->updateArtwork(KZMediaItemUIUtils::artworkForUrl(imageURL, placeholder), photo->bounds().size);
    // Status 1 shows as on, the same test the cell uses when it puts the switch back. Filling a
    // row sets it without animation.
    if (cell->blockSwitch()) cell->blockSwitch()->setOn(participant->status() == 1, false);
}

KZModalLoadingViewPtr KZSharingSettingsViewController::modalLoadingView() {
    // The veil lasts for one reset: the answer takes it out of the member, and the next reset
    // builds another to the view's size at that time.
    if (!modalLoadingView_) {
        modalLoadingView_ = KZModalLoadingView::initWithFrame(view()->bounds(), view());
        if (modalLoadingView_) modalLoadingView_->setVeilColor(UIColor::lightGrayColor());
    }
    return modalLoadingView_;
}

void KZSharingSettingsViewController::clearAllHistoryButtonPressed() {
    auto alert = std::make_shared<UIAlertView>(NSLocalizedString("SV_PRIVACY_RESET_ACTIVITY_HISTORY_TITLE"),
                                               NSLocalizedString("SV_PRIVACY_RESET_ACTIVITY_HISTORY_MESSAGE"),
                                               std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_CANCEL"),
                                               std::vector<std::string>{NSLocalizedString("SV_PRIVACY_RESET_ACTIVITY_HISTORY_ACTION_BUTTON_TITLE")});
    std::weak_ptr<KZSharingSettingsViewController> weak = self();
    // Only the action button gets a handler, so cancelling leaves the history as it is.
    setButtonHandler(*alert, alert->firstOtherButtonIndex(), [weak](long) {
        if (auto page = weak.lock()) page->resetActivityHistory();
    });
    alert->show();
}

void KZSharingSettingsViewController::resetActivityHistory() {
    const auto& reset = KZSettingsServices::resetCloudHistoryWithDate();
    // Signing in is checked again here, as it may have changed while the alert was open. With no
    // reset service set there is nothing to call, and the method ends before the veil goes up.
    if (!KZDeviceUIUtils::isUserSignedInToCloud() || !reset) return;
    if (auto veil = modalLoadingView()) veil->show();
    auto hub = std::dynamic_pointer_cast<KZHubDevice>(KZDeviceManager::deviceManager()->cloudDevice());
    // The hub's own clock is preferred. When the cloud device is missing, is not a hub or reports
    // no date, the chain ends in the local time.
    const NSDate date = (hub ? hub->deviceDate() : std::nullopt).value_or(NSDate::date());
    std::weak_ptr<KZSharingSettingsViewController> weak = self();
    reset(date, [weak](const NSErrorPtr& error) {
        auto page = weak.lock();
        if (!page) return;
        // Emptied before the error check, so the veil comes down on failure as well as success and
        // the page no longer holds it.
        if (auto veil = std::exchange(page->modalLoadingView_, nullptr)) veil->dismiss();
        // After a refusal the home page is not refreshed, as its recent content has not changed
        // through this request.
        if (error) {
            KZNotificationManager::showNotificationWithMessage(NSLocalizedString("SV_PRIVACY_RESET_ACTIVITY_HISTORY_NOT_PERFORMED"));
            return;
        }
        // The recent content was built from the history just reset, so it is asked to reload;
        // without a home page only the message is shown.
        if (auto home = KZHomeViewController::sharedHomeViewController())
            home->performActionForContentViewController(kContentViewControllerAction_RefreshContent, kContentViewControllerId_Recent, std::nullopt);
        KZNotificationManager::showNotificationWithMessage(NSLocalizedString("SV_PRIVACY_RESET_ACTIVITY_HISTORY_PERFORMED"));
    });
}
