/*
 * Builds the screen of an approved account, fills its two labels from the current cloud user and
 * provisions that account on request. A press on the main button runs through
 * activateCurrentUser() into the cloud's asynchronous answer, and updateUI() then takes the veil
 * down and opens the tour if the user is active. Otherwise the answer ends in a connection alert
 * or a return to the start. The veil in modalLoadingView_ is made when first shown and given up
 * when dismissed.
 */
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunAccountApprovedViewController.h"

#include <utility>
#include <vector>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/Device/KZUser.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunIdentifiers.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSupport.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_alert_view.h"

void KZFirstRunAccountApprovedViewController::loadView() {
    auto view = KZFirstRunScreenView();
    const CGRect column = KZFirstRunColumn(view->bounds());
    auto screen = std::static_pointer_cast<UIViewController>(shared_from_this());
    // The button actions hold the screen weakly, because the screen itself owns a button and a
    // strong capture would tie the two into a cycle.
    std::weak_ptr<KZFirstRunAccountApprovedViewController> weak = std::static_pointer_cast<KZFirstRunAccountApprovedViewController>(screen);
    KZFirstRunButton(view, CGRectMake(8, 24, 80, 36), "FR_BACK_BUTTON_TITLE", screen, [weak] {
        if (auto approved = weak.lock()) approved->backBtnPressed();
    }, false);
    const double x = column.origin.x;
    const double width = column.size.width;
    // Loading can happen again after an unload, so the layout starts empty and holds just the
    // views of this load. The back button is never added to it and keeps its fixed frame.
    layout_ = {};
    layout_.addText(KZFirstRunLabel(view, CGRectMake(x, 90, width, 44), NSLocalizedString("FR_CLOUD_ACCOUNT_APPROVED_TITLE"),
                                    KZFirstRunIsTablet() ? 32 : 26, true));
    userInfoLbl_ = KZFirstRunLabel(view, CGRectMake(x, 144, width, 26), "", 17);
    accountStatusLbl_ = KZFirstRunLabel(view, CGRectMake(x, 176, width, 26), "", 17, true);
    layout_.addText(userInfoLbl_);
    layout_.addText(accountStatusLbl_);
    layout_.addText(KZFirstRunLabel(view, CGRectMake(x, 220, width, 90), NSLocalizedString("FR_CLOUD_ACCOUNT_APPROVED_MESSAGE"), 16));
    getStartedBtn_ = KZFirstRunButton(view, CGRectMake(x, 330, width, 46), "FR_CLOUD_ACCOUNT_APPROVED_GET_STARTED_BUTTON_TITLE", screen,
                                      [weak] {
                                          if (auto approved = weak.lock()) approved->getStartedBtnPressed();
                                      });
    layout_.addButton(getStartedBtn_);
    setView(view);
}

void KZFirstRunAccountApprovedViewController::viewWillLayoutSubviews() {
    KZViewController::viewWillLayoutSubviews();
    layout_.layOut(view()->bounds());
}

void KZFirstRunAccountApprovedViewController::viewDidLoad() {
    KZViewController::viewDidLoad();
    auto user = KZFirstRunCloudUser();
    // Without a cloud user both labels keep the empty text they got in loadView().
    if (!user) return;
    if (KZFirstRunIsTablet()) {
        userInfoLbl_->setText(user->displayName() + " (" + user->email() + ")");
        accountStatusLbl_->setText(KZLocalizedFormat("FR_CLOUD_ACCOUNT_APPROVED_STATUS_LABEL_TEXT",
                                                     {Value(NSLocalizedString("FR_CLOUD_ACCOUNT_APPROVED_STATUS"))}));
    } else {
        userInfoLbl_->setText(user->displayName());
        accountStatusLbl_->setText(KZUserStatusDescription(user->status()));
    }
}

void KZFirstRunAccountApprovedViewController::viewDidUnload() {
    userInfoLbl_ = nullptr;
    accountStatusLbl_ = nullptr;
    layout_ = {};
    KZViewController::viewDidUnload();
}

void KZFirstRunAccountApprovedViewController::backBtnPressed() { dismiss(); }

void KZFirstRunAccountApprovedViewController::getStartedBtnPressed() { activateCurrentUser(); }

void KZFirstRunAccountApprovedViewController::activateCurrentUser() {
    auto cloud = KZFirstRunCloudDevice();
    // Leaving before the veil goes up matters: with no cloud there is no answer that would take it
    // down again.
    if (!cloud) return;
    showModalLoadingView();
    std::weak_ptr<KZFirstRunAccountApprovedViewController> weak =
        std::static_pointer_cast<KZFirstRunAccountApprovedViewController>(shared_from_this());
    cloud->provisionCurrentUser([weak](const std::shared_ptr<KZDevice>&, const NSErrorPtr& error) {
        auto approved = weak.lock();
        if (!approved) return;
        // Runs for success and failure alike, so the veil is gone before an alert or another
        // screen appears.
        approved->updateUI();
        // Only URL-loading errors get the alert, after which the user can press the button again.
        // Other errors fall through and are judged by the account's status.
        if (error && error->domain() == NSURLErrorDomain) {
            auto alert = std::make_shared<UIAlertView>(NSLocalizedString("SH_NO_CONNECTION"),
                                                       NSLocalizedString("FR_CLOUD_ACCOUNT_APPROVED_CONNECTION_ERROR_MESSAGE"),
                                                       std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_OK"),
                                                       std::vector<std::string>{});
            alert->show();
            return;
        }
        auto user = KZFirstRunCloudUser();
        // This is the exact opposite of the test in updateUI(), so the answer leads either to the
        // tour or back to the start, not to both.
        if (!user || user->status() != KZUserStatusActive)
            KZFirstRunReturnToStart(std::static_pointer_cast<UIViewController>(approved));
    });
}

void KZFirstRunAccountApprovedViewController::updateUI() {
    dismissModalLoadingView();
    auto user = KZFirstRunCloudUser();
    if (!user || user->status() != KZUserStatusActive) return;
    KZApplicationSettings::sharedInstance()->setFirstRunSequencePassed(true);
    KZFirstRunPresent(std::static_pointer_cast<UIViewController>(shared_from_this()), KZTourViewControllerIdentifier);
}

KZModalLoadingViewPtr KZFirstRunAccountApprovedViewController::modalLoadingView() {
    // The veil takes the view's bounds at the moment it is made. The result can be null, which is
    // why callers test it.
    if (!modalLoadingView_) {
        modalLoadingView_ = KZModalLoadingView::initWithFrame(view()->bounds(), view());
        if (modalLoadingView_) {
            modalLoadingView_->setVeilColor(KZAppearanceManager::KZBlueColor());
            modalLoadingView_->setSpinnerStyle(1);
        }
    }
    return modalLoadingView_;
}

void KZFirstRunAccountApprovedViewController::showModalLoadingView() {
    if (auto veil = modalLoadingView()) veil->show();
}

void KZFirstRunAccountApprovedViewController::dismissModalLoadingView() {
    // The field is emptied before the veil is dismissed, so a second call does nothing and the
    // next show builds a new veil.
    if (auto veil = std::exchange(modalLoadingView_, nullptr)) veil->dismiss();
}

void KZFirstRunAccountApprovedViewController::dismiss() {
    // The session is closed before the start screen returns; with no cloud device the return still
    // happens.
    if (auto cloud = KZFirstRunCloudDevice()) cloud->disconnect();
    KZFirstRunReturnToStart(std::static_pointer_cast<UIViewController>(shared_from_this()));
}
