// The share dialog common to both idioms: recipients, channels, message and the Share button.

#include "app/UI/ViewController/Sharing/KZShareViewController.h"

#include <algorithm>
#include <cmath>

#include "app/ApplicationSupport/KZStorageUIUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Categories/UIAlertView+KZ.h"
#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZReferralManager.h"
#include "app/Device/KZTwitterDevice.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/FacebookManager/KZShareManager.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "app/UI/ViewController/KZSharedUIUtils.h"
#include "app/UI/ViewController/Sharing/KZShareOption.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_bar_button_item.h"
#include "platform/uikit/ui_keyboard.h"
#include "platform/uikit/ui_navigation_controller.h"

// Called from the constructor, so it runs once for each dialog and has to bear being repeated.
void KZRegisterSharingLayouts();

namespace {

// The address is what identifies a person throughout this dialog: recipients, recent contacts and
// tokens are matched by it. A null participant and one without an address both give an empty
// string, so callers need no check of their own. The comparison is exact, so two spellings that
// differ in case count as two people.
std::string participantEmail(const KZMediaShareParticipantPtr& participant) {
    return participant ? participant->email().value_or("") : std::string();
}

}  // namespace

// Inviting uses a layout of its own, and the views of one layout need not exist in the other,
// which is why the methods below test a view before using it. One item gives its own title, three
// give "3" and the localized word for videos, and an empty list leaves the title unset.
KZShareViewController::KZShareViewController(const Items& mediaItems, unsigned shareOption, ShareCompletionHandler completion)
    : KZModalPresentationFormSheetViewController(shareOption == KZShareOptionInvite ? "KZInviteView" : "KZShareViewController"),
      mediaItems_(mediaItems), shareOption_(shareOption), shareCompletionHandler_(std::move(completion)) {
    KZRegisterSharingLayouts();
    setEdgesForExtendedLayout(UIRectEdgeNone);
    if (mediaItems_.size() == 1) {
        setTitle(mediaItems_.front()->title().value_or(""));
    } else if (mediaItems_.size() >= 2) {
        setTitle(KZStringWithFormat("%d %@", {Value(mediaItems_.size()), NSLocalizedString("SV_NAVIGATIONBAR_TITLE_VIDEOS")}));
    }
}

// The observers were added with this as their key, so one call removes them all. The blocks hold
// the screen weakly and would do nothing after its end, but they would stay registered, and a
// pending timer would stay scheduled.
KZShareViewController::~KZShareViewController() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (modalLoadingViewTimer_) modalLoadingViewTimer_->invalidate();
}

// Wires up whatever views the layout supplied. The blocks capture a weak pointer because the
// screen owns the buttons and fields that hold them; a strong capture would form a cycle, and the
// destructor would not run.
void KZShareViewController::viewDidLoad() {
    KZModalPresentationFormSheetViewController::viewDidLoad();
    std::weak_ptr<KZShareViewController> weak = self();
    authRequiredViewController_ = std::make_shared<KZAuthRequiredViewController>();
    authRequiredViewController_->setDelegate(weak);
    navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel, [weak](UIBarButtonItem&) {
        if (auto screen = weak.lock()) screen->cancelBarBtnPressed();
    }));
    shareBarButton_ = std::make_shared<UIBarButtonItem>(NSLocalizedString("CP_BAR_BUTTON_SHARE"), UIBarButtonItemStyleDone,
                                                        [weak](UIBarButtonItem&) {
                                                            if (auto screen = weak.lock()) screen->shareBarBtnPressed();
                                                        });
    navigationItem()->setRightBarButtonItem(shareBarButton_);
    // Starts disabled; from here on toggleShareBtn decides, from the recipients and the chosen
    // channels.
    shareBarButton_->setEnabled(false);
    // The mail state has three values: 0 is off, 1 is on with recipients, and 2 is on while still
    // waiting for the first one. Only 1 makes shareBarBtnPressed send by e-mail.
    updateButton(mailBtn, 2);
    if (messageTxtView) {
        messageTxtView->setPlaceholder(NSLocalizedString("CP_MESSAGE_PLACEHOLDER"));
        messageTxtView->setPlaceholderColor(UIColor::lightGrayColor());
        messageTxtView->setFont(UIFont::fontWithName("TrebuchetMS", 15));
        messageTxtView->setDelegate(weak);
    }
    if (tokenFieldView) {
        auto field = tokenFieldView->tokenField();
        field->setTokenDelegate(weak);
        field->setTokenizingCharacters(",; ");
        contactAddBtn = UIButton::buttonWithType(UIButtonTypeContactAdd);
        contactAddBtn->addTarget(shared_from_this(), [weak](UIControl&, UIEvent*) {
            if (auto screen = weak.lock()) screen->addContactBtnPressed();
        }, UIControlEventTouchUpInside);
        field->setRightView(contactAddBtn);
        field->addTarget(shared_from_this(), [weak](UIControl&, UIEvent*) {
            if (auto screen = weak.lock()) screen->tokenFieldEditingDidBegin();
        }, UIControlEventEditingDidBegin);
        field->addTarget(shared_from_this(), [weak](UIControl&, UIEvent*) {
            if (auto screen = weak.lock()) screen->tokenFieldEditingDidEnd();
        }, UIControlEventEditingDidEnd);
        updateRightViewModeForTokenField(*field);
        // The rest of the form moves inside the token field's content view and takes its bounds,
        // so the frame has to be set from that view rather than from the screen.
        if (mainContentView) {
            mainContentView->setFrame(tokenFieldView->contentView()->bounds());
            tokenFieldView->contentView()->addSubview(mainContentView);
        }
        tokenFieldView->setBackgroundColor(UIColor::colorWithRGBA(231 / 255.0, 232 / 255.0, 230 / 255.0, 1));
    }
    if (recentContactsCollectionView) {
        recentContactsCollectionView->registerCellFactory("KZRecentContactsCollectionViewCell",
                                                          [] { return std::make_shared<KZRecentContactsCollectionViewCell>(); });
        recentContactsCollectionView->setDataSource(weak);
        recentContactsCollectionView->setDelegate(weak);
    }
    // The address book is read only after the recent contacts have arrived, because the merge
    // looks each person up in recentContacts_. Run the other way round, people in both lists would
    // be suggested twice.
    loadRecentContactsWithCompletionHandler([weak] {
        if (auto screen = weak.lock()) screen->contactsFromAddressBookAndRecentContacts();
    });
    // With several items the shared-with line speaks for the first item only. The most recently
    // shared contacts come first because the line shows names from the front until its width is
    // used up.
    if (!mediaItems_.empty()) {
        sharedToContacts_ = mediaItems_.front()->sharedTo().value_or(Participants{});
        std::stable_sort(sharedToContacts_.begin(), sharedToContacts_.end(), [](const auto& a, const auto& b) {
            return a->lastSharedToDate().value_or(NSDate()) > b->lastSharedToDate().value_or(NSDate());
        });
    }
    populateSharedToTitle();
    if (shareOption_ != KZShareOptionInvite && !mediaItems_.empty()) {
        if (mediaItems_.size() == 1) {
            if (multipleVideosThumbContainerView) multipleVideosThumbContainerView->setHidden(true);
            if (singleVideoThumbContainerView) singleVideoThumbContainerView->setHidden(false);
            if (singleVideoThumbImgView)
                singleVideoThumbImgView->updateArtwork(mediaItems_.front()->artwork(), singleVideoThumbImgView->bounds().size);
        } else {
            if (multipleVideosThumbContainerView) multipleVideosThumbContainerView->setHidden(false);
            if (singleVideoThumbContainerView) singleVideoThumbContainerView->setHidden(true);
            loadMultipleThumbImages();
        }
    }
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, KZCloudDeviceRefferalStorageAmountDidChangeNotification, Value(), [weak](const NSNotification& note) {
        auto screen = weak.lock();
        auto device = std::dynamic_pointer_cast<KZDevice>(note.object.asObject());
        // The notification may carry another object, so both the cast and the device type are
        // checked before the offer text is rewritten.
        if (screen && device && device->type() == KZDeviceType_Cloud) screen->updateUIWithReferralStorageInfoFromCloudDevice();
    });
    center.addObserver(this, UIKeyboardWillShowNotification, Value(), [weak](const NSNotification& note) {
        if (auto screen = weak.lock()) screen->keyboardWillShowNotification(note);
    });
    center.addObserver(this, UIKeyboardWillHideNotification, Value(), [weak](const NSNotification& note) {
        if (auto screen = weak.lock()) screen->keyboardWillHideNotification(note);
    });
    // The notification reports changes only, so the first figure has to be fetched here.
    updateUIWithReferralStorageInfoFromCloudDevice();
}

// Fills up to three stacked thumbnails from the first items. With two items the third container is
// hidden and its picture is not touched; a fourth item and later ones have no slot. The second and
// third are turned by about -10 and 8 degrees, given in radians.
void KZShareViewController::loadMultipleThumbImages() {
    const std::vector<std::pair<UIViewPtr, KZArtworkViewPtr>> slots{
        {thumb1ContainerView, thumb1ImgView}, {thumb2ContainerView, thumb2ImgView}, {thumb3ContainerView, thumb3ImgView}};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto& [container, image] = slots[i];
        if (!container) continue;
        container->setHidden(i >= mediaItems_.size());
        if (i >= mediaItems_.size()) continue;
        if (image) image->updateArtwork(mediaItems_[i]->artwork(), image->bounds().size);
        if (i == 1) container->setTransform(CGAffineTransformMakeRotation(-0.17453292));
        if (i == 2) container->setTransform(CGAffineTransformMakeRotation(0.13962634));
    }
}

// Applies the starting channel once, on the first layout pass. Later passes, such as one after a
// rotation, have to skip it, or they would undo the channels the user has picked since. Opening
// for Facebook or Twitter turns mail off first, so that only the requested channel is on; other
// options keep state 2 from viewDidLoad.
void KZShareViewController::viewWillLayoutSubviews() {
    if (!initialLayoutPerformed_) {
        switch (shareOption_) {
        case KZShareOptionInvite:
            mailBtnState_ = 2;
            updateUIForMailBtnState(mailBtnState_);
            updateUIForRefferalSharing();
            break;
        case KZShareOptionTwitter:
            updateButton(mailBtn, 0);
            updateUIForMailBtnState(mailBtnState_);
            updateUIForTwitterSharing();
            break;
        case KZShareOptionFacebook:
            updateButton(mailBtn, 0);
            updateUIForMailBtnState(mailBtnState_);
            updateUIForFacebookSharing();
            break;
        default:
            break;
        }
        // A channel chosen at once (a Facebook session allowed to post already) can be shared to.
        toggleShareBtn();
        initialLayoutPerformed_ = true;
    }
    KZModalPresentationFormSheetViewController::viewWillLayoutSubviews();
}

// ---- Channels ----

void KZShareViewController::updateButton(const UIButtonPtr& button, int state) {
    // An unchanged state is skipped only when the button already has a picture, so the first call
    // still draws one.
    if (state == mailBtnState_ && button && button->imageForState(UIControlStateNormal)) return;
    // Stored before the button is tested, because the Share logic reads this state and has to work
    // in a layout without a mail button. States 1 and 2 look the same on the button; both count as
    // selected.
    mailBtnState_ = state;
    if (!button) return;
    button->setSelected(state != 0);
    if (auto picture = UIImage::imageNamed(state ? "sharedialog_mail_selected" : "sharedialog_mail_normal"))
        button->setImage(picture, UIControlStateNormal);
}

// Has to be called after each change of recipients or channels, as nothing else watches them. Mail
// counts only with at least one recipient, while Facebook or Twitter is enough alone: with mail at
// 2, no recipients and Facebook selected, Share is enabled.
void KZShareViewController::toggleShareBtn() {
    const bool enabled = (mailBtnState_ != 0 && !recipients_.empty()) || (facebookBtn && facebookBtn->isSelected()) ||
                         (twitterBtn && twitterBtn->isSelected());
    if (shareBarButton_) shareBarButton_->setEnabled(enabled);
}

void KZShareViewController::updateUIForMailBtnState(int) { toggleShareBtn(); }

// Turning mail on depends on the recipients: from 0 it goes to 2 with none and to 1 with some.
// From 1 or 2 it goes back to 0, and the recipients are kept for the next press.
void KZShareViewController::mailBtnPressed() {
    updateButton(mailBtn, mailBtnState_ != 0 ? 0 : recipients_.empty() ? 2 : 1);
    updateUIForMailBtnState(mailBtnState_);
}

// A second press takes the channel off again. When authorisation is needed the button stays
// unselected for now, and authDidEndForContext selects it once access is granted.
void KZShareViewController::facebookBtnPressed() {
    if (facebookBtn && facebookBtn->isSelected()) {
        facebookBtn->setSelected(false);
    } else {
        updateUIForFacebookSharing();
    }
    toggleShareBtn();
}

void KZShareViewController::updateUIForFacebookSharing() {
    if (KZShareManager::sharedInstance()->needsAuthorizationForFacebookSharing()) {
        if (facebookBtn) showPrompt(KZAuthRequiredViewControllerContextFacebook, facebookBtn->imageView()->frame(), facebookBtn);
        return;
    }
    if (facebookBtn) facebookBtn->setSelected(true);
    // The keyboard comes up only in a dialog opened for Facebook, not when Facebook is added as a
    // further channel.
    if (shareOption_ == KZShareOptionFacebook && messageTxtView) messageTxtView->becomeFirstResponder();
}

void KZShareViewController::twitterBtnPressed() {
    if (twitterBtn && twitterBtn->isSelected()) {
        twitterBtn->setSelected(false);
    } else {
        updateUIForTwitterSharing();
    }
    toggleShareBtn();
}

// The device state decides between four outcomes. Connected selects the button; unreachable shows
// the no-network prompt and is tested before any account is asked for; otherwise the system is
// asked for access if Twitter is available. A missing device or no availability ends in the
// no-accounts prompt.
void KZShareViewController::updateUIForTwitterSharing() {
    auto twitter = std::dynamic_pointer_cast<KZTwitterDevice>(KZDeviceManager::deviceManager()->twitterDevice());
    const CGRect anchor = twitterBtn ? twitterBtn->imageView()->frame() : CGRectZero;
    if (twitter && twitter->state() == KZDeviceState_Connected) {
        if (twitterBtn) twitterBtn->setSelected(true);
        if (shareOption_ == KZShareOptionTwitter && messageTxtView) messageTxtView->becomeFirstResponder();
    } else if (twitter && twitter->state() == KZDeviceState_Unreachable) {
        showPrompt(KZAuthRequiredViewControllerContextTwitterNoNetwork, anchor, twitterBtn);
    } else if (twitter && KZTwitterDevice::isTwitterAvailable()) {
        std::weak_ptr<KZShareViewController> weak = self();
        // The answer may come after the dialog has closed, hence the weak pointer. With several
        // accounts the first is used. Granted access with an empty account list counts as no
        // access.
        twitter->requestAccessWithCompletionHandler([weak, twitter, anchor](bool granted, const auto& users, const NSErrorPtr&) {
            auto screen = weak.lock();
            if (!screen) return;
            if (granted && !users.empty()) {
                twitter->loginWithUser(users.front());
                if (screen->twitterBtn) screen->twitterBtn->setSelected(true);
                if (screen->messageTxtView) screen->messageTxtView->becomeFirstResponder();
                // The toggle in twitterBtnPressed may have run before this answer, so Share is
                // worked out again here.
                screen->toggleShareBtn();
            } else {
                screen->showPrompt(KZAuthRequiredViewControllerContextTwitterNoAccess, anchor, screen->twitterBtn);
            }
        });
    } else {
        showPrompt(KZAuthRequiredViewControllerContextTwitterNoAccounts, anchor, twitterBtn);
    }
}

void KZShareViewController::updateUIForRefferalSharing() {
    if (shareBarButton_) shareBarButton_->setTitle(NSLocalizedString("SH_INVITE"));
    setTitle(NSLocalizedString("SV_INVITE_DIALOG_HEADER_TITLE"));
}

// A popover needs a view to point from, so without one the call does nothing.
void KZShareViewController::showPrompt(int context, const CGRect& rect, const UIViewPtr& inView) {
    if (!inView) return;
    authRequiredViewController_->showPopoverFromRect(rect, self(), inView, context);
}

// ---- Recipients ----

ValueDictionary KZShareViewController::shareParticipantPropertiesForEmail(const std::optional<std::string>& email,
                                                                          const std::optional<std::string>& firstName,
                                                                          const std::optional<std::string>& lastName) {
    // The address doubles as the participant's ID, and missing parts become empty strings rather
    // than absent keys. Contacts typed, picked or read from the address book all go through here
    // and so have the same shape.
    const std::string address = email.value_or("");
    return {{KZMediaShareParticipantPropertyEmail, address},
            {KZMediaShareParticipantPropertyID, address},
            {KZMediaShareParticipantPropertyOwnerID, "KZLocalDeviceIdentifier"},
            {KZMediaShareParticipantPropertyFirstName, firstName.value_or("")},
            {KZMediaShareParticipantPropertyLastName, lastName.value_or("")},
            {KZMediaShareParticipantPropertyIDTypeName, KZCloudShareRecipientTypeEmail},
            {KZMediaShareParticipantPropertyIDType, 1},
            {KZMediaShareParticipantPropertyStatus, 1}};
}

bool KZShareViewController::recipientsContainContactWithEmail(const std::string& email) const {
    return std::any_of(recipients_.begin(), recipients_.end(), [&](const auto& r) { return participantEmail(r) == email; });
}

KZMediaShareParticipantPtr KZShareViewController::contactFromRecentContacts(const std::string& email) const {
    for (const auto& contact : recentContacts_)
        if (participantEmail(contact) == email) return contact;
    return nullptr;
}

// Ignores null and anyone already on the list, so the same person can arrive by several routes
// without being added twice. The address is not validated here; allRecipientsAreValid does that
// when Share is pressed. Share is worked out after the push because it looks at the recipients.
void KZShareViewController::addContact(const KZMediaShareParticipantPtr& contact) {
    if (!contact || recipientsContainContactWithEmail(participantEmail(contact))) return;
    updateButton(mailBtn, 1);
    recipients_.push_back(contact);
    toggleShareBtn();
    if (tokenFieldView) tokenFieldView->tokenField()->layoutTokensAnimated(true);
}

// Looks for the token that stands for a contact. A token with a represented object is compared by
// that address, one without it by its title. The recent-contacts row uses the result to tell
// chosen people from the rest.
WQTokenPtr KZShareViewController::tokenForContact(const KZMediaShareParticipantPtr& contact) const {
    if (!tokenFieldView || !contact) return nullptr;
    const std::string email = participantEmail(contact);
    WQTokenPtr found;
    for (const auto& token : tokenFieldView->tokenField()->tokens()) {
        const Value& object = token->representedObject();
        if ((object ? object.stringValue() : token->title()) == email) found = token;
    }
    return found;
}

// Drops the recipient and, if asked, its token. The contact is read again after the erase, so
// callers must not pass a reference into recipients_ itself. Should removing the token bring a
// call back through tokenFieldDidRemoveToken, the recipient is already gone and the second erase
// finds nothing.
void KZShareViewController::removeContact(const KZMediaShareParticipantPtr& contact, bool andRemoveToken) {
    if (!contact) return;
    const std::string email = participantEmail(contact);
    std::erase_if(recipients_, [&](const auto& r) { return participantEmail(r) == email; });
    if (andRemoveToken) {
        if (auto token = tokenForContact(contact)) tokenFieldView->tokenField()->removeToken(token);
    }
    if (recentContactsCollectionView) recentContactsCollectionView->reloadData();
    toggleShareBtn();
    // With nobody left the state is 2, which keeps e-mail out of the destinations until someone is
    // added.
    if (recipients_.empty()) updateButton(mailBtn, 2);
}

// Recent contacts are searched first, then the recipients, as both carry names that a token lacks.
// Only an unknown address gets a new participant with blank names, and an empty key gives null.
// Validity is left to the caller.
KZMediaShareParticipantPtr KZShareViewController::contactFromToken(const WQToken& token) const {
    const std::string key = token.representedObject() ? token.representedObject().stringValue() : token.title();
    KZMediaShareParticipantPtr found;
    for (const auto& contact : recentContacts_)
        if (participantEmail(contact) == key) found = contact;
    if (found) return found;
    for (const auto& recipient : recipients_)
        if (participantEmail(recipient) == key) found = recipient;
    if (found) return found;
    if (key.empty()) return nullptr;
    return KZMediaShareParticipant::mediaShareParticipantWithProperties(shareParticipantPropertiesForEmail(key, std::nullopt, std::nullopt));
}

void KZShareViewController::addTokenToTokenFieldFromContact(const KZMediaShareParticipantPtr& contact, bool andSelectTokenField) {
    if (!tokenFieldView || !contact) return;
    // The token shows the display name but carries the address, which is what tokenForContact and
    // contactFromToken match on. Without a display name the address is shown too.
    auto token = std::make_shared<WQToken>(contact->displayName().value_or(participantEmail(contact)), Value(participantEmail(contact)),
                                           tokenFieldView->tokenField()->font());
    tokenFieldView->tokenField()->addToken(token, andSelectTokenField);
}

// Handles typed tokens as well as those the screen adds itself. For the latter the person is
// already a recipient and the method returns at once. A typed text that is no valid address keeps
// its token but does not become a recipient.
void KZShareViewController::tokenFieldDidAddToken(WQTokenField&, WQToken& token) {
    const Value& object = token.representedObject();
    if (object && recipientsContainContactWithEmail(object.stringValue())) return;
    auto contact = contactFromToken(token);
    if (contact && isValidEmail(participantEmail(contact))) {
        addContact(contact);
        if (recentContactsCollectionView) recentContactsCollectionView->reloadData();
    }
}

void KZShareViewController::tokenFieldContactSelectedInSearchResults(WQTokenField&, const NSObjectPtr& picked) {
    auto contact = std::dynamic_pointer_cast<KZMediaShareParticipant>(picked);
    if (!contact) return;
    // The recipient goes in before the token. The other way round, tokenFieldDidAddToken could
    // find an unknown address and add a bare participant first, and the one with the names would
    // then be turned away as a duplicate.
    addContact(contact);
    addTokenToTokenFieldFromContact(contact, true);
    if (recentContactsCollectionView) recentContactsCollectionView->reloadData();
}

void KZShareViewController::tokenFieldDidRemoveToken(WQTokenField&, WQToken& token) {
    if (auto contact = contactFromToken(token)) {
        // The token is already leaving the field, so only the recipient is removed.
        removeContact(contact, false);
        if (recentContactsCollectionView) recentContactsCollectionView->reloadData();
    }
}

// Recipients can be entered only when signed in to the cloud. Otherwise the field refuses the
// focus and the sign-in prompt points at it instead.
bool KZShareViewController::textFieldShouldBeginEditing(UITextField& field) {
    if (KZDeviceUIUtils::isUserSignedInToCloud()) return true;
    if (tokenFieldView) showPrompt(KZAuthRequiredViewControllerContextCloud, field.frame(), tokenFieldView);
    return false;
}

void KZShareViewController::textFieldDidBeginEditing(UITextField&) {
    if (tokenFieldView) activeInputField_ = tokenFieldView->tokenField();
}

bool KZShareViewController::textFieldShouldEndEditing(UITextField&) {
    // Turns leftover text into a token when the field loses focus, so an address typed without a
    // closing comma or space is not lost.
    if (tokenFieldView) tokenFieldView->tokenField()->tokenizeText();
    return true;
}

void KZShareViewController::tokenFieldEditingDidBegin() {
    if (!tokenFieldView) return;
    updateRightViewModeForTokenField(*tokenFieldView->tokenField());
    // Prompts here only when the keyboard is already up for this field; the first appearance of
    // the keyboard is handled in keyboardWillShowNotification.
    if (!KZDeviceUIUtils::isUserSignedInToCloud() && keyboardHeight_ > 0 && activeInputField_ == tokenFieldView->tokenField())
        showPrompt(KZAuthRequiredViewControllerContextCloud, tokenFieldView->tokenField()->frame(), tokenFieldView);
}

void KZShareViewController::tokenFieldEditingDidEnd() {
    if (tokenFieldView) updateRightViewModeForTokenField(*tokenFieldView->tokenField());
}

// The add-contact button shows only while the field is being edited. The mode does not follow by
// itself, so both editing events and viewDidLoad call this.
void KZShareViewController::updateRightViewModeForTokenField(WQTokenField& field) {
    field.setRightViewMode(field.isEditing() ? UITextFieldViewModeAlways : UITextFieldViewModeNever);
}

// Recording the message view as active keeps keyboardWillShowNotification from showing the cloud
// prompt, which is meant for the token field alone.
bool KZShareViewController::textViewShouldBeginEditing(UIPlaceholderTextView& view) {
    activeInputField_ = std::static_pointer_cast<UIView>(view.shared_from_this());
    return true;
}

void KZShareViewController::textViewDidEndEditing(UIPlaceholderTextView&) {
    activeInputField_.reset();
    if (auto root = view()) root->endEditing(true);
}

void KZShareViewController::toolbarDoneBtnPressed() {
    if (auto root = view()) root->endEditing(true);
}

// The picker is limited to e-mail addresses, the only contact detail this dialog uses.
void KZShareViewController::addContactBtnPressed() {
    auto picker = ABPeoplePickerNavigationController::create();
    picker->setDisplayedProperties({kABPersonEmailProperty});
    picker->setPeoplePickerDelegate(std::static_pointer_cast<ABPeoplePickerNavigationControllerDelegate>(self()));
    presentPeoplePickerNavigationController(picker, contactAddBtn);
}

void KZShareViewController::presentPeoplePickerNavigationController(const ABPeoplePickerNavigationControllerPtr& picker,
                                                                    const UIViewPtr&) {
    presentViewController(picker, true);
}

void KZShareViewController::dismissPeoplePickerNavigationController() {
    // The check matters because a controller that presents nothing would pass the dismissal on to
    // its own presenter and close the dialog itself.
    if (presentedViewController()) dismissViewControllerAnimated(true);
}

// One tap on a person is enough: the first address is taken, and false keeps the picker from
// opening the person's details. A person who is already a recipient adds nothing, and one without
// an address raises an alert; in each case the picker closes.
bool KZShareViewController::peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(ABPeoplePickerNavigationController&,
                                                                                               const ABPersonPtr& person) {
    if (person && !person->emails.empty()) {
        const std::string& email = person->emails.front();
        if (!recipientsContainContactWithEmail(email)) {
            auto contact = KZMediaShareParticipant::mediaShareParticipantWithProperties(
                shareParticipantPropertiesForEmail(email, person->firstName, person->lastName));
            // Added before the token so that the first and last name from the address book are
            // kept.
            addContact(contact);
            addTokenToTokenFieldFromContact(contact, true);
        }
    } else {
        auto alert = std::make_shared<UIAlertView>(NSLocalizedString("CP_NO_EMAIL_FOR_CHOOSEN_CONTACT_TITLE"),
                                                   NSLocalizedString("CP_NO_EMAIL_FOR_CHOOSEN_CONTACT_MESSAGE"),
                                                   std::weak_ptr<UIAlertViewDelegate>(),
                                                   NSLocalizedString("CP_NO_EMAIL_FOR_CHOOSEN_CONTACT_DISMISS_BUTTON_TITLE"),
                                                   std::vector<std::string>{});
        alert->show();
    }
    dismissPeoplePickerNavigationController();
    return false;
}

bool KZShareViewController::peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(ABPeoplePickerNavigationController&,
                                                                                               const ABPersonPtr&, ABPropertyID, long) {
    return false;
}

void KZShareViewController::peoplePickerNavigationControllerDidCancel(ABPeoplePickerNavigationController&) {
    dismissPeoplePickerNavigationController();
}

// ---- Recent contacts and suggestions ----

void KZShareViewController::loadRecentContactsWithCompletionHandler(std::function<void()> completion) {
    std::weak_ptr<KZShareViewController> weak = self();
    // Replaces the whole list; an answer without contacts, such as a failed one, leaves it empty.
    // The completion runs in that case too, so the address book is still read, but not once the
    // screen has gone.
    KZMediaQuery::getRecentContactsWithCompletion([weak, completion](const auto& contacts, const NSErrorPtr&) {
        auto screen = weak.lock();
        if (!screen) return;
        screen->recentContacts_ = contacts.value_or(Participants{});
        if (screen->recentContactsCollectionView) screen->recentContactsCollectionView->reloadData();
        if (completion) completion();
    });
}

void KZShareViewController::contactsFromAddressBookAndRecentContacts() {
    auto book = ABAddressBook::create();
    std::weak_ptr<KZShareViewController> weak = self();
    book->requestAccessWithCompletion([weak, book](bool granted, const NSErrorPtr&) {
        // The access answer may come on another thread, and the views belong to the main queue.
        // The block keeps the address book alive until its people have been read.
        DispatchQueue::main()->async([weak, book, granted] {
            auto screen = weak.lock();
            // Refused access leaves the suggestions as they were.
            if (!screen || !granted || !screen->tokenFieldView) return;
            std::vector<WQTokenFieldCandidate> candidates;
            for (const auto& contact :
                 screen->processAddressBookContactsWithRecentContacts(mediaShareParticipantsFromContactsInAddressBook(*book))) {
                candidates.push_back({contact->email(), contact->firstName(), contact->lastName(), contact->displayName(),
                                      contact->lastSharedToDate().value_or(NSDate()).timeIntervalSince1970(), contact});
            }
            screen->tokenFieldView->setSourceArray(std::move(candidates));
        });
    });
}

// People without an address are left out, since they could not be recipients, and those with
// several appear once, under the first.
KZShareViewController::Participants KZShareViewController::mediaShareParticipantsFromContactsInAddressBook(const ABAddressBook& book) {
    Participants participants;
    for (const auto& person : book.people()) {
        if (person->emails.empty()) continue;
        participants.push_back(KZMediaShareParticipant::mediaShareParticipantWithProperties(
            shareParticipantPropertiesForEmail(person->emails.front(), person->firstName, person->lastName)));
    }
    return participants;
}

KZShareViewController::Participants KZShareViewController::processAddressBookContactsWithRecentContacts(const Participants& addressBook) {
    Participants merged = recentContacts_;
    bool filled = false;
    for (const auto& person : addressBook) {
        if (auto recent = contactFromRecentContacts(participantEmail(person))) {
            if (recent->firstName().value_or("").empty() && !person->firstName().value_or("").empty()) {
                recent->setValue(Value(*person->firstName()), KZMediaShareParticipantPropertyFirstName);
                filled = true;
            }
            if (recent->lastName().value_or("").empty() && !person->lastName().value_or("").empty()) {
                recent->setValue(Value(*person->lastName()), KZMediaShareParticipantPropertyLastName);
                filled = true;
            }
        } else {
            merged.push_back(person);
        }
    }
    if (filled && recentContactsCollectionView) recentContactsCollectionView->reloadData();
    return merged;
}

long KZShareViewController::numberOfItemsInSection(UICollectionView&, long) { return static_cast<long>(recentContacts_.size()); }

UICollectionViewCellPtr KZShareViewController::cellForItemAtIndexPath(UICollectionView& view, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KZRecentContactsCollectionViewCell>(
        view.dequeueReusableCellWithReuseIdentifier("KZRecentContactsCollectionViewCell", indexPath));
    const auto index = static_cast<std::size_t>(indexPath.item());
    // A cell asked for with an index beyond the current list is returned unfilled instead of
    // reading past the end.
    if (!cell || index >= recentContacts_.size()) return cell;
    const auto& contact = recentContacts_[index];
    cell->nameLbl->setText(contact->displayName().value_or(""));
    cell->emailLbl->setText(participantEmail(contact));
    // The contact's own picture, or the placeholder of its share id when it has none.
    const NSURL imageURL = contact->imageURL();
    auto placeholder = imageURL.absoluteString().empty() ? KZSharedUIUtils::placeholderImageForShareId(contact->shareID()) : UIImagePtr();
    if (const auto& picture = cell->profileArtworkView)
        picture->updateArtwork(KZMediaItemUIUtils::artworkForUrl(imageURL, placeholder), picture->bounds().size);
    // The mark follows the tokens rather than the recipient list, so it agrees with what the field
    // shows. Code that adds or removes a token has to reload the row afterwards.
    cell->setContactSelected(tokenForContact(contact) != nullptr);
    return cell;
}

void KZShareViewController::didSelectItemAtIndexPath(UICollectionView& view, const NSIndexPath& indexPath) {
    const auto index = static_cast<std::size_t>(indexPath.item());
    if (index >= recentContacts_.size()) return;
    auto attributes = view.layoutAttributesForItemAtIndexPath(indexPath);
    // Without layout attributes the prompt falls back to an empty rectangle as its anchor.
    recentContactTapped(recentContacts_[index], attributes ? attributes->frame : CGRectZero);
}

// A tap works as a switch: a contact with a token loses both token and recipient, and one without
// gets both. When signed out, the tap only brings up the cloud prompt, pointing at the tapped
// cell.
void KZShareViewController::recentContactTapped(const KZMediaShareParticipantPtr& contact, const CGRect& cellFrame) {
    if (!KZDeviceUIUtils::isUserSignedInToCloud()) {
        if (recentContactsCollectionView) showPrompt(KZAuthRequiredViewControllerContextCloud, cellFrame, recentContactsCollectionView);
        return;
    }
    selectedContact_ = contact;
    if (tokenForContact(contact)) {
        removeContact(contact, true);
    } else {
        addContact(contact);
        // The new token keeps the focus in the field only if the user was already typing there.
        // Otherwise the field is told that editing has ended, so that a tap in the row does not
        // leave it in its editing look.
        const bool fieldActive = tokenFieldView && activeInputField_ == tokenFieldView->tokenField();
        addTokenToTokenFieldFromContact(contact, fieldActive);
        if (!fieldActive && tokenFieldView) tokenFieldView->tokenField()->didEndEditing();
    }
    if (recentContactsCollectionView) recentContactsCollectionView->reloadData();
}

// ---- The shared-with line and the invite offer ----

int KZShareViewController::maximumShareToContactsToDisplayWithPrefix(const std::string& prefix, const std::string& postfix) const {
    if (!sharedToLbl) return 0;
    const auto font = sharedToLbl->font();
    const double width = sharedToLbl->bounds().size.width;
    // Tries all names first and drops one from the end until the line fits. With five contacts, if
    // five and four names are too wide and three fit, the answer is 3; if not even one fits it is
    // 0. The prefix and postfix are measured too, as they share the line.
    for (int n = static_cast<int>(sharedToContacts_.size()); n >= 1; --n) {
        std::string names;
        for (int i = 0; i < n; ++i) names += (i ? ", " : "") + sharedToContacts_[static_cast<std::size_t>(i)]->displayName().value_or("");
        if (font->widthOfText(prefix + names + postfix) <= width) return n;
    }
    return 0;
}

// A single contact needs only the prefix and the name. With more, the postfix is a format that
// takes the text and the number left out: five contacts with room for three names pass 5 - 3 = 2.
// With no contacts the label is left as it was.
void KZShareViewController::populateSharedToTitle() {
    if (!sharedToLbl || sharedToContacts_.empty()) return;
    const std::string prefix = NSLocalizedString("SV_SHARED_WITH_LABEL_TITLE_PREFIX");
    const std::string postfix = NSLocalizedString("SV_SHARED_WITH_LABEL_TITLE_POSTFIX");
    const int n = maximumShareToContactsToDisplayWithPrefix(prefix, postfix);
    std::string text = prefix;
    for (int i = 0; i < n; ++i) text += (i ? ", " : "") + sharedToContacts_[static_cast<std::size_t>(i)]->displayName().value_or("");
    if (sharedToContacts_.size() == 1) {
        sharedToLbl->setText(text);
    } else {
        sharedToLbl->setText(KZStringWithFormat(postfix, {text, Value(static_cast<long>(sharedToContacts_.size()) - n)}));
    }
}

void KZShareViewController::updateUIWithReferralStorageInfoFromCloudDevice() {
    if (!inviteAFriendOfferDescriptionLbl) return;
    auto cloud = std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice());
    std::uint64_t amount = 0;
    if (cloud) {
        const Value figure = cloud->referralStorageAmount();
        // Only a positive number is taken. A negative one would turn into a huge amount in the
        // unsigned variable; that case, a missing figure and a missing cloud device all show 0.
        if (figure.isNumber() && figure.integerValue() > 0) amount = static_cast<std::uint64_t>(figure.integerValue());
    }
    inviteAFriendOfferDescriptionLbl->setText(
        KZLocalizedFormat("SV_INVITE_DIALOG_OFFER_DESCRIPTION", {KZStorageUIUtils::storageFormattedFromBytes(amount, true, true)}));
}

// ---- Authorisation ----

void KZShareViewController::authWillBeginForContext(int context, const UIViewPtr&) {
    // An earlier timer is stopped first, so that at most one is pending. The loading view waits
    // 0.3 seconds, and an authorisation that ends sooner does not make it flash up.
    if (modalLoadingViewTimer_) modalLoadingViewTimer_->invalidate();
    std::weak_ptr<KZShareViewController> weak = self();
    modalLoadingViewTimer_ = NSTimer::scheduledTimerWithTimeInterval(0.3, false, [weak](NSTimer&) {
        if (auto screen = weak.lock()) screen->showModalLoadingView();
    });
    removePopoverContainingViewController(self(), authRequiredViewController_, true);
    auto tracker = KZEventTracker::sharedTracker();
    if (context == KZAuthRequiredViewControllerContextFacebook) {
        tracker->reportFacebookVideoSignIn();
    } else {
        tracker->beginAccountActionWithTrigger(13, firstAvailableUIContextInfo(self()));
    }
}

void KZShareViewController::authRequiredViewControllerWillPresentCloudAuthController(KZAuthRequiredViewController&) {
    KZEventTracker::sharedTracker()->beginAccountActionWithTrigger(13, firstAvailableUIContextInfo(self()));
}

void KZShareViewController::twitterSignInThroughSettingsNotify(KZAuthRequiredViewController&) {
    KZEventTracker::sharedTracker()->beginAccountActionWithTrigger(13, firstAvailableUIContextInfo(self()));
}

// The code is either a Facebook outcome or the context of the prompt that ended. Reaching this
// point does not mean success: a cancelled cloud sign-in also reports the cloud context.
void KZShareViewController::authDidEndForContext(int code, const UIViewPtr& calee) {
    switch (code) {
    case KZAuthRequiredViewControllerContextFacebookAuthorized:
        dismissModalLoadingView();
        if (facebookBtn) facebookBtn->setSelected(true);
        break;
    case KZAuthRequiredViewControllerContextFacebookSignInFailed:
    case KZAuthRequiredViewControllerContextFacebookPermissionRefused: {
        // Only the spinner stops here; the loading view stays behind the alert and goes when the
        // alert is answered.
        if (modalLoadingView_) modalLoadingView_->showSpinner(false);
        auto alert = std::make_shared<UIAlertView>(
            NSLocalizedString("SH_FACEBOOK"),
            NSLocalizedString(code == KZAuthRequiredViewControllerContextFacebookSignInFailed ? "SD_FB_AUTH_FAILED_SIGN_IN"
                                                                                               : "SD_FB_AUTH_FAILED_PERMISSION"),
            std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_OK"), std::vector<std::string>{});
        std::weak_ptr<KZShareViewController> weak = self();
        setButtonHandler(*alert, alert->cancelButtonIndex(), [weak](long) {
            if (auto screen = weak.lock()) screen->dismissModalLoadingView();
        });
        alert->show();
        break;
    }
    case KZAuthRequiredViewControllerContextTwitterNoNetwork:
    case KZAuthRequiredViewControllerContextTwitterNoAccounts:
    case KZAuthRequiredViewControllerContextTwitterNoAccess:
        dismissModalLoadingView();
        break;
    case KZAuthRequiredViewControllerContextCloud:
        dismissModalLoadingView();
        // The focus goes to the token field only if the prompt was raised from it, so that the
        // user can go on typing.
        if (tokenFieldView && calee == tokenFieldView) tokenFieldView->becomeFirstResponder();
        if (selectedContact_) {
            addContact(selectedContact_);
            addTokenToTokenFieldFromContact(selectedContact_, true);
        }
        break;
    default:
        break;
    }
    // The loading view switched Share off when it appeared, so the button has to be worked out
    // again whatever the outcome.
    toggleShareBtn();
    std::weak_ptr<KZShareViewController> weak = self();
    // The sign-in may have changed which contacts are available, so the recent ones are fetched
    // again and the suggestions rebuilt from them.
    loadRecentContactsWithCompletionHandler([weak] {
        if (auto screen = weak.lock()) screen->contactsFromAddressBookAndRecentContacts();
    });
}

void KZShareViewController::showModalLoadingView() {
    // Share is blocked while an authorisation runs; authDidEndForContext brings it back through
    // toggleShareBtn.
    if (shareBarButton_) shareBarButton_->setEnabled(false);
    auto root = view();
    if (!root) return;
    // Built once, at the size of the root view, and reused for later authorisations.
    if (!modalLoadingView_) modalLoadingView_ = KZModalLoadingView::initWithFrame(root->bounds(), root);
    modalLoadingView_->show();
}

void KZShareViewController::dismissModalLoadingView() {
    // The timer is stopped even when no loading view is up yet. Left running, it would bring the
    // view up after the authorisation had ended, with nothing to take it down.
    if (modalLoadingViewTimer_) modalLoadingViewTimer_->invalidate();
    modalLoadingViewTimer_.reset();
    if (modalLoadingView_) modalLoadingView_->dismiss();
}

// ---- Keyboard ----

void KZShareViewController::keyboardWillShowNotification(const NSNotification& notification) {
    auto found = notification.userInfo.find(UIKeyboardFrameEndUserInfoKey);
    if (found != notification.userInfo.end()) {
        const CGRect frame = CGRectFromString(found->second.stringValue());
        // The smaller side is the height in both orientations, as the frame may come with its
        // sides swapped: 1024 by 352 and 352 by 1024 both give 352.
        keyboardHeight_ = std::min(frame.size.width, frame.size.height);
    }
    if (tokenFieldView && activeInputField_ == tokenFieldView->tokenField() && !KZDeviceUIUtils::isUserSignedInToCloud() &&
        shareOption_ != KZShareOptionInvite)
        showPrompt(KZAuthRequiredViewControllerContextCloud, tokenFieldView->tokenField()->frame(), tokenFieldView);
}

void KZShareViewController::keyboardWillHideNotification(const NSNotification&) {
    keyboardHeight_ = 0;
    // With the keyboard gone no field counts as active, and the sign-in prompt closes with it.
    activeInputField_.reset();
    removePopoverContainingViewController(self(), authRequiredViewController_, true);
}

void KZShareViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation from) {
    KZModalPresentationFormSheetViewController::didRotateFromInterfaceOrientation(from);
    // The suggestions popover is placed by the field's position, which a rotation changes.
    if (tokenFieldView) tokenFieldView->updateSearchResultsPopoverLocation();
}

// ---- Share, cancel and the end ----

bool KZShareViewController::allRecipientsAreValid() {
    std::string list;
    // Collected in a list of their own, because removeContact erases from recipients_ and would
    // upset the loop over it. The alert names them in quotes, as in "ann", "bob@".
    Participants invalid;
    for (const auto& recipient : recipients_) {
        if (isValidEmail(participantEmail(recipient))) continue;
        invalid.push_back(recipient);
        list += (list.empty() ? "" : ", ") + ("\"" + participantEmail(recipient) + "\"");
    }
    if (list.empty()) return true;
    auto alert = std::make_shared<UIAlertView>(
        NSLocalizedString("CP_INVALID_EMAIL_POPUP_TITLE"),
        KZStringWithFormat("%@: %@", {NSLocalizedString("CP_INVALID_EMAIL_POPUP_MESSAGE"), list}),
        std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("CP_INVALID_EMAIL_POPUP_BUTTON"), std::vector<std::string>{});
    alert->show();
    // Only the invalid recipients go, with their tokens; the valid ones stay.
    for (const auto& recipient : invalid) removeContact(recipient, true);
    return false;
}

// Works in three steps: check the addresses, gather the channels, hand over. A bad address stops
// everything, even a share to Facebook alone, and leaves the dialog open with the remaining
// recipients so that the user can press Share again.
void KZShareViewController::shareBarBtnPressed() {
    if (!allRecipientsAreValid()) {
        toggleShareBtn();
        return;
    }
    unsigned destinations = 0;
    // State 2 is left out because it means mail without recipients.
    if (mailBtnState_ == 1) destinations |= KZShareDestinationEmail;
    if (facebookBtn && facebookBtn->isSelected()) destinations |= KZShareDestinationFacebook;
    if (twitterBtn && twitterBtn->isSelected()) destinations |= KZShareDestinationTwitter;
    // Nothing to share with: Share stays disabled and the dialog open.
    if (destinations == 0) {
        toggleShareBtn();
        return;
    }
    if (shareOption_ == KZShareOptionInvite) {
        std::vector<std::string> emails;
        // An invitation takes only the addresses; the items and the message are not part of it.
        for (const auto& recipient : recipients_) emails.push_back(participantEmail(recipient));
        KZReferralManager::sharedInstance()->sendReferralToRecipients(emails, destinations);
    } else {
        const std::string message = messageTxtView ? messageTxtView->text() : std::string();
        KZShareManager::sharedInstance()->shareMediaItems(mediaItems_, recipients_, message, destinations, 2, std::nullopt,
                                                          trackingInfo_);
    }
    // The dialog closes as soon as the share is handed over, without waiting for its result. The
    // completion handler therefore learns that the user shared, not that the share arrived.
    finish(true);
}

void KZShareViewController::cancelBarBtnPressed() { finish(false); }

// The common end for Share and Cancel. Inside a navigation controller it is that controller which
// was presented, so its presenter has to do the dismissing; otherwise the screen's own presenter
// does.
void KZShareViewController::finish(bool performed) {
    shareActionPerformed_ = performed;
    auto navigation = navigationController();
    if (auto presenter = navigation ? navigation->presentingViewController() : presentingViewController())
        presenter->dismissViewControllerAnimated(true, nullptr);
    if (completionReported_) return;
    // Set before the handler is called, so a second press during the closing animation, or a
    // handler that leads back here, does not report twice. The handler gets no error, and its flag
    // is true only for a cancel.
    completionReported_ = true;
    if (shareCompletionHandler_) shareCompletionHandler_(nullptr, !performed);
}
