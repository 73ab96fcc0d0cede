#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/UI/View/KZArtworkView.h"
#include "app/UI/View/KZModalLoadingView.h"
#include "app/UI/View/KZUIButton.h"
#include "app/UI/View/KZUILabel.h"
#include "app/UI/View/WQTokenFieldView.h"
#include "app/UI/ViewController/KZModalPresentationFormSheetViewController.h"
#include "app/UI/ViewController/Sharing/KZAuthRequiredViewController.h"
#include "app/UI/ViewController/Sharing/KZRecentContactsCollectionViewCell.h"
#include "platform/device/ab_address_book.h"
#include "platform/device/ab_people_picker_navigation_controller.h"
#include "platform/foundation/ns_timer.h"
#include "platform/uikit/ui_collection_view.h"
#include "platform/uikit/ui_placeholder_text_view.h"

inline constexpr const char* KZShareViewControllerShareErrorDomain = "KZShareViewControllerShareErrorDomain";
inline constexpr const char* KZShareViewControllerPublicShareLinkRequestID_Copy = "KZShareViewControllerPublicShareLinkRequestID_Copy";

// The share dialog: recipients (typed, picked among suggestions or tapped among recent contacts), the
// e-mail, Facebook and Twitter channels and a message, handed to the share manager by Share; in invite
// mode the same screen sends referral invitations. The class operations are the share entry: they send
// the e-mail, Facebook, Twitter and invite channels to the dialog and carry out copy link and Messages.
class KZShareViewController : public KZModalPresentationFormSheetViewController,
                              public WQTokenFieldDelegate,
                              public UITextViewDelegate,
                              public KZAuthRequiredViewControllerDelegate,
                              public UICollectionViewDataSource,
                              public UICollectionViewDelegate,
                              public ABPeoplePickerNavigationControllerDelegate {
public:
    using ShareCompletionHandler = std::function<void(const NSErrorPtr& error, bool cancelled)>;
    using Items = std::vector<std::shared_ptr<KZMediaItem>>;
    using Participants = std::vector<KZMediaShareParticipantPtr>;
    // The text-message link request with its completion and whether an upload is needed first.
    using MessageShareStep = std::function<void(ShareCompletionHandler completion, bool uploadNeeded)>;

    // ---- The share entry ----

    // A tablet or phone dialog, by the idiom.
    static std::shared_ptr<KZShareViewController> shareViewControllerWithMediaItems(const Items& items, unsigned option,
                                                                                   ShareCompletionHandler completion);
    static void shareMediaItems(const Items& items, unsigned option, const UIViewControllerPtr& viewController,
                                const ValueDictionary& trackingInfo, ShareCompletionHandler completion);
    static void presentShareViewController(ShareCompletionHandler completion, const Items& items, unsigned option,
                                           const ValueDictionary& trackingInfo, const UIViewControllerPtr& viewController);
    static void performShare(const MessageShareStep& step, const std::shared_ptr<KZMediaItem>& item,
                             ShareCompletionHandler completion, const UIViewControllerPtr& viewController);

    // ---- The dialog ----

    KZShareViewController(const Items& mediaItems, unsigned shareOption, ShareCompletionHandler completion);
    ~KZShareViewController() override;

    unsigned shareOption() const { return shareOption_; }
    void setShareOption(unsigned option) { shareOption_ = option; }
    const ValueDictionary& trackingInfo() const { return trackingInfo_; }
    void setTrackingInfo(ValueDictionary info) { trackingInfo_ = std::move(info); }
    const Items& mediaItems() const { return mediaItems_; }
    const Participants& recipients() const { return recipients_; }
    const Participants& recentContacts() const { return recentContacts_; }
    const Participants& sharedToContacts() const { return sharedToContacts_; }
    int mailBtnState() const { return mailBtnState_; }
    bool shareActionPerformed() const { return shareActionPerformed_; }
    const std::shared_ptr<UIBarButtonItem>& shareBarButton() const { return shareBarButton_; }
    const KZAuthRequiredViewControllerPtr& authRequiredViewController() const { return authRequiredViewController_; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;

    // Actions of the layout.
    void cancelBarBtnPressed();
    void shareBarBtnPressed();
    void mailBtnPressed();
    void facebookBtnPressed();
    void twitterBtnPressed();
    void addContactBtnPressed();
    void toolbarDoneBtnPressed();

    // Steps the variants extend.
    virtual void updateUIForMailBtnState(int state);
    virtual void updateRightViewModeForTokenField(WQTokenField& field);
    virtual void keyboardWillShowNotification(const NSNotification& notification);
    virtual void keyboardWillHideNotification(const NSNotification& notification);

    // Recipients.
    void addContact(const KZMediaShareParticipantPtr& contact);
    void removeContact(const KZMediaShareParticipantPtr& contact, bool andRemoveToken);
    WQTokenPtr tokenForContact(const KZMediaShareParticipantPtr& contact) const;
    KZMediaShareParticipantPtr contactFromToken(const WQToken& token) const;
    KZMediaShareParticipantPtr contactFromRecentContacts(const std::string& email) const;
    bool recipientsContainContactWithEmail(const std::string& email) const;
    static ValueDictionary shareParticipantPropertiesForEmail(const std::optional<std::string>& email,
                                                              const std::optional<std::string>& firstName,
                                                              const std::optional<std::string>& lastName);
    void addTokenToTokenFieldFromContact(const KZMediaShareParticipantPtr& contact, bool andSelectTokenField);
    void toggleShareBtn();
    void updateButton(const UIButtonPtr& button, int state);
    bool allRecipientsAreValid();
    // The recent contacts, then the suggestions made from them and the address book's people.
    void loadRecentContactsWithCompletionHandler(std::function<void()> completion);
    void contactsFromAddressBookAndRecentContacts();
    // The recent contacts, then each address-book person whose address none of them has; a recent contact
    // with that address takes the person's missing names.
    Participants processAddressBookContactsWithRecentContacts(const Participants& addressBook);
    // One participant per person with an address: the first address and the names.
    static Participants mediaShareParticipantsFromContactsInAddressBook(const ABAddressBook& book);
    void populateSharedToTitle();
    int maximumShareToContactsToDisplayWithPrefix(const std::string& prefix, const std::string& postfix) const;
    void updateUIForFacebookSharing();
    void updateUIForTwitterSharing();
    void updateUIForRefferalSharing();
    void showModalLoadingView();
    void dismissModalLoadingView();
    // The recent contact's cell was tapped.
    void recentContactTapped(const KZMediaShareParticipantPtr& contact, const CGRect& cellFrame);

    // The token field.
    void tokenFieldDidAddToken(WQTokenField& field, WQToken& token) override;
    void tokenFieldDidRemoveToken(WQTokenField& field, WQToken& token) override;
    void tokenFieldContactSelectedInSearchResults(WQTokenField& field, const NSObjectPtr& contact) override;
    bool textFieldShouldBeginEditing(UITextField& field) override;
    void textFieldDidBeginEditing(UITextField& field) override;
    bool textFieldShouldEndEditing(UITextField& field) override;
    void tokenFieldEditingDidBegin();
    void tokenFieldEditingDidEnd();
    // The message view.
    bool textViewShouldBeginEditing(UIPlaceholderTextView& view) override;
    void textViewDidEndEditing(UIPlaceholderTextView& view) override;
    // The authorisation prompt.
    void authWillBeginForContext(int context, const UIViewPtr& calee) override;
    void authDidEndForContext(int code, const UIViewPtr& calee) override;
    void authRequiredViewControllerWillPresentCloudAuthController(KZAuthRequiredViewController& prompt) override;
    void twitterSignInThroughSettingsNotify(KZAuthRequiredViewController& prompt) override;
    // The people picker: a person with an address becomes a recipient, one without gets an alert; the
    // picker closes either way and never goes on to the person's details.
    bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(ABPeoplePickerNavigationController& picker,
                                                                            const ABPersonPtr& person) override;
    bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(ABPeoplePickerNavigationController& picker,
                                                                            const ABPersonPtr& person, ABPropertyID property,
                                                                            long identifier) override;
    void peoplePickerNavigationControllerDidCancel(ABPeoplePickerNavigationController& picker) override;
    // The recent-contact row.
    long numberOfItemsInSection(UICollectionView& view, long section) override;
    UICollectionViewCellPtr cellForItemAtIndexPath(UICollectionView& view, const NSIndexPath& indexPath) override;
    void didSelectItemAtIndexPath(UICollectionView& view, const NSIndexPath& indexPath) override;

    // Views of the layouts.
    WQTokenFieldViewPtr tokenFieldView;
    UIViewPtr recentContactsView;
    UIPlaceholderTextViewPtr messageTxtView;
    UIViewPtr toolbar;
    std::shared_ptr<UICollectionView> recentContactsCollectionView;
    UIButtonPtr mailBtn;
    UIButtonPtr facebookBtn;
    UIButtonPtr twitterBtn;
    UIButtonPtr contactAddBtn;
    UIViewPtr mainContentView;
    std::shared_ptr<KZUILabel> sharedToLbl;
    UIViewPtr thumb1ContainerView, thumb2ContainerView, thumb3ContainerView;
    UIViewPtr singleVideoThumbContainerView, multipleVideosThumbContainerView;
    KZArtworkViewPtr thumb1ImgView, thumb2ImgView, thumb3ImgView, singleVideoThumbImgView;
    std::shared_ptr<KZUILabel> inviteAFriendOfferDescriptionLbl;
    double mailBtnDeselectedFormSheetHeight = 300;

protected:
    bool initialLayoutPerformed() const { return initialLayoutPerformed_; }
    double keyboardHeight() const { return keyboardHeight_; }
    const UIViewPtr& activeInputField() const { return activeInputField_; }
    void showPrompt(int context, const CGRect& rect, const UIViewPtr& inView);
    // Modal on the phone; the tablet shows it in a popover from the anchor.
    virtual void presentPeoplePickerNavigationController(const ABPeoplePickerNavigationControllerPtr& picker,
                                                         const UIViewPtr& anchor);
    virtual void dismissPeoplePickerNavigationController();
    std::shared_ptr<KZShareViewController> self() {
        return std::static_pointer_cast<KZShareViewController>(shared_from_this());
    }

private:
    void loadMultipleThumbImages();
    void updateUIWithReferralStorageInfoFromCloudDevice();
    // Closes the dialog; the completion hears of it once, whatever disappears over the dialog later.
    void finish(bool performed);

    Items mediaItems_;
    unsigned shareOption_;
    ShareCompletionHandler shareCompletionHandler_;
    ValueDictionary trackingInfo_;
    Participants recipients_;
    Participants recentContacts_;
    Participants sharedToContacts_;
    KZMediaShareParticipantPtr selectedContact_;
    int mailBtnState_ = 0;
    bool initialLayoutPerformed_ = false;
    bool shareActionPerformed_ = false;
    bool completionReported_ = false;
    double keyboardHeight_ = 0;
    UIViewPtr activeInputField_;
    std::shared_ptr<UIBarButtonItem> shareBarButton_;
    KZAuthRequiredViewControllerPtr authRequiredViewController_;
    std::shared_ptr<NSTimer> modalLoadingViewTimer_;
    std::shared_ptr<KZModalLoadingView> modalLoadingView_;
};

using KZShareViewControllerPtr = std::shared_ptr<KZShareViewController>;
