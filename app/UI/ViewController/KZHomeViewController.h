/*
 * Declares the home container together with the strings used to address its tabs. Tab buttons,
 * toggleContentViewController and switchToRecentView all pass through showContentViewController
 * and on to updateContentViewController, which makes the actual exchange. The container owns its
 * tab screens, but points weakly to its delegate and to the highlighted button. Instances must be
 * owned by a shared_ptr before their view loads, because the callbacks set up there need
 * shared_from_this().
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/UI/ViewController/KZBrowsingServices.h"
#include "app/UI/ViewController/KZHomeContentViewController.h"
#include "app/UI/ViewController/KZMediaSearchDisplayController.h"
#include "app/UI/ViewController/KZNewCameraRollMediaItemDetector.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/foundation/ns_error.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_image_picker_controller.h"
#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_search_bar.h"

// Tab ids: each is the name of the tab's logic class; its screens are that name with "_iPad" or "_iPhone".
inline const char* const kContentViewControllerId_Recent = "KZRecentViewController";
inline const char* const kContentViewControllerId_Videos = "KZVideoViewController";
inline const char* const kContentViewControllerId_Collections = "KZCollectionViewController";
inline const char* const kContentViewControllerId_WebVideos = "KZWebVideoViewController";
inline const char* const kContentViewControllerId_Shared = "KZSharedViewController";
// This tab has no button in the container, so showing it leaves the previous button highlighted.
inline const char* const kContentViewControllerId_MediaPicker = "KZMediaPickerViewController";

// Options of a tab switch and the one action the container forwards.
inline const char* const kOptionKey_InitialDeviceFilter = "InitialDeviceFilter";
inline const char* const kOptionValue_InitialDeviceFilter_Recent = "InitialDeviceFilter_Recent";
// The container passes options on without reading them. Of these filter values it sends only the
// Recent one itself, in switchToRecentView.
inline const char* const kOptionValue_InitialDeviceFilter_Channels = "InitialDeviceFilter_Channels";
inline const char* const kOptionValue_InitialDeviceFilter_Facebook = "InitialDeviceFilter_Facebook";
inline const char* const kOptionValue_InitialDeviceFilter_AllVideos = "InitialDeviceFilter_AllVideos";
inline const char* const kOptionValue_InitialDeviceFilter_Devices = "InitialDeviceFilter_Devices";
inline const char* const kOptionKey_InitialChannelsGroupName = "InitialChannelsGroupName";
inline const char* const kMediaPickerViewControllerOptionKey_CompletionBlock = "CompletionBlock";
// Sent to the shown tab when the locale changes. The base performAction ignores it, so a tab has
// to override that method to react.
inline const char* const kContentViewControllerAction_RefreshContent = "RefreshContent";

// The layout the container loads when no idiom layout names it.
inline const char* const KZHomeViewControllerLayoutName = "KZHomeViewController";

// The main screen: the content tabs by tab id (each tab screen made for the idiom on first use and kept
// for the container's life, one shown at a time in contentView), the search entry, the camera button
// and the sheet of new camera-roll videos, the account panel and the badge of the Shared tab.
class KZHomeViewController : public KZViewController,
                             public KZMediaSearchDisplayDelegate,
                             public UISearchBarDelegate,
                             public UIImagePickerControllerDelegate,
                             public KZNewCameraRollMediaItemDetectorDelegate,
                             public KZUIContextContentContainer {
public:
    explicit KZHomeViewController(std::string nibName = "");
    ~KZHomeViewController() override;

    // The application window's root screen when it is a container.
    static std::shared_ptr<KZHomeViewController> sharedHomeViewController();

    std::string defaultNibName() const override { return KZHomeViewControllerLayoutName; }

    // Tabs.
    virtual void toggleContentViewController(const std::string& tabId, const std::optional<ValueDictionary>& options);
    void performActionForContentViewController(const std::string& action, const std::string& tabId,
                                               const std::optional<ValueDictionary>& options);
    // Null for ids other than Shared, and for Shared while no badge exists.
    NSObjectPtr badgeControllerForContentViewController(const std::string& tabId) const;
    // Null until the first tab is shown. The screen may be any view controller; use
    // currentHomeContentViewController() for options or mode.
    UIViewControllerPtr currentContentViewController() const override { return currentContentViewController_; }
    KZHomeContentViewControllerPtr currentHomeContentViewController() const;
    // The tab screen made for the id so far; none before its first showing.
    UIViewControllerPtr cachedContentViewController(const std::string& tabId) const;
    void switchToRecentView();
    void showContentViewController(const std::string& tabId, const UIViewPtr& linkedView);
    // An override has to call this version: currentContentViewController_ is private and assigned
    // only here.
    virtual void updateContentViewController(const UIViewControllerPtr& screen);

    // The tab buttons' actions.
    void showRecentContent(const UIViewPtr& sender) { showContentViewController(kContentViewControllerId_Recent, sender); }
    // The sender is the button to highlight. Called directly rather than through
    // toggleContentViewController, these methods carry no options.
    void showVideoContent(const UIViewPtr& sender) { showContentViewController(kContentViewControllerId_Videos, sender); }
    void showCollectionsContent(const UIViewPtr& sender) { showContentViewController(kContentViewControllerId_Collections, sender); }
    void showWebVideosContent(const UIViewPtr& sender) { showContentViewController(kContentViewControllerId_WebVideos, sender); }
    void showSharedContent(const UIViewPtr& sender) { showContentViewController(kContentViewControllerId_Shared, sender); }
    // The camera opens over the current tab, so neither the tab nor its highlighted button
    // changes.
    void cameraBtnPressed(const UIViewPtr&) { showCameraViewController(); }

    // Camera, search, account.
    void showCameraViewController();
    void showCloudAuthenticationView();
    UISearchBarPtr createSearchBar();
    virtual void showAccountSettingsViewController(bool) {}

    // Hooks of the idiom screens.
    virtual void updateUIForUserCloudSigninStateChange() { updateContentViewBadges(); }
    // Called for state changes of the cloud device that was present when the observers were
    // registered.
    virtual void updateUIForCloudDeviceStateChange() {}
    // Called after a recording was saved and counted, not after a cancel or a failed save.
    virtual void updateUIForCameraComplete() {}
    // Not virtual; an override of updateUIForUserCloudSigninStateChange has to call it, or the
    // badge no longer follows the sign-in state.
    void updateContentViewBadges();

    // The platform's video-saved callback.
    void videoDidFinishSavingWithError(const std::string& path, const NSErrorPtr& error);
    void currentLocaleDidChangeNotification();

    // Layout outlets.
    UIButtonPtr currentContentViewControllerButton() const { return currentButton_.lock(); }
    // These are null again after viewDidUnload, so test them before use.
    UIButtonPtr recentContentViewControllerButton, webVideosContentViewControllerButton, videosContentViewControllerButton,
        collectionsContentViewControllerButton, sharedContentViewControllerButton, cameraButton;
    UIViewPtr contentView, accountSettingsContainer, topBarView, topBarContentView, menuView, searchButton, homeButton;
    UIImageViewPtr contentBackgroundImageView;

    // The reference stays valid for the container's life, but the panel's controller and callbacks
    // can be empty.
    const KZBrowsingServices::AccountPanel& accountSettingsViewController() const { return accountPanel_; }
    // Null while the user is signed out, or when there was no Shared button to attach a badge to.
    const UIViewPtr& sharedBadgeView() const { return sharedBadge_.view; }
    const std::shared_ptr<KZNewCameraRollMediaItemDetector>& newCameraRollMediaItemDetector() const { return detector_; }
    // The container's own code neither fills nor clears the search bar and controller. Whoever
    // sets up search makes the bar with createSearchBar(), then the controller for it, with the
    // container as its search delegate.
    UISearchBarPtr searchBar;
    KZMediaSearchDisplayControllerPtr searchController;
    std::shared_ptr<KZHomeViewControllerDelegate> delegate() const { return delegate_.lock(); }
    // There is one delegate at a time: a tab that appears replaces the previous one, and a
    // destroyed delegate simply reads as null.
    void setDelegate(std::weak_ptr<KZHomeViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;

    // Search results.
    void mediaSearchDisplayControllerDidFinishSearchWithMediaItem(KZMediaSearchDisplayController& controller,
                                                                  const KZMediaItemPtr& item) override;
    // Camera picker.
    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker, const ValueDictionary& info) override;
    void imagePickerControllerDidCancel(UIImagePickerController& picker) override;
    // New camera-roll videos.
    void newCameraRollMediaItemDetectorDidDetectNewMediaItems(KZNewCameraRollMediaItemDetector& detector, unsigned count,
                                                             bool recordedInApp) override;

private:
    // Runs inside the constructor, so it must not call self(); work that needs it belongs in
    // viewDidLoad.
    void commonInit();
    UIViewControllerPtr contentViewControllerFromNib(const std::string& tabId) const;
    void updateLinkedView(const UIViewPtr& linkedView);
    void loadAccountSettingsViewController();
    void observeNotifications(bool observe);
    std::shared_ptr<KZHomeViewController> self();

    // Keyed by the tab id without the idiom suffix. Null screens are not stored, so a found entry
    // can be used directly.
    std::map<std::string, UIViewControllerPtr> contentViewControllers_;
    UIViewControllerPtr currentContentViewController_;
    // Holds a value only while toggleContentViewController runs.
    std::optional<ValueDictionary> options_;
    // Weak because the button belongs to the layout; once that is gone there is simply nothing to
    // deselect.
    std::weak_ptr<UIButton> currentButton_;
    KZBrowsingServices::AccountPanel accountPanel_;
    KZBrowsingServices::SharedBadge sharedBadge_;
    // Made in the constructor and used without null checks; its delegate is set in viewDidLoad.
    std::shared_ptr<KZNewCameraRollMediaItemDetector> detector_;
    std::weak_ptr<KZHomeViewControllerDelegate> delegate_;
    // Stays true from the first view load until destruction; unloading the view does not end the
    // observing.
    bool observing_ = false;
};

using KZHomeViewControllerPtr = std::shared_ptr<KZHomeViewController>;
