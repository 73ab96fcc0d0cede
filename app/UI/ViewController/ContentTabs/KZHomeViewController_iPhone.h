#pragma once

#include <memory>

#include "app/UI/View/KZUILabel.h"
#include "platform/uikit/ui_scroll_view.h"
#include "app/UI/ViewController/KZHomeViewController.h"

// The phone's home: the tab buttons, the search field with the camera button, the settings button, the
// local storage line and the account panel lie in a menu under a content subview, which carries the top
// bar and the tab content and slides right to uncover the menu: partly (42 points of the content stay
// at the right edge) from the home button or a right swipe, fully while searching. The menu scrolls where
// the window is lower than it (landscape); each turn shows it from its top and places the content subview
// for its state in the turned window.
class KZHomeViewController_iPhone : public KZHomeViewController, public KZHomeAccountSettingsViewControllerDelegate {
public:
    static constexpr double kContentStripWidth = 42;
    static constexpr double kSearchBarHeight = 44;
    static constexpr double kMenuAnimationDuration = 0.25;
    enum State : int { StateNone = 0, StateContentShown = 1, StateMenuPartlyShown = 2, StateMenuFullyShown = 3 };

    using KZHomeViewController::KZHomeViewController;
    std::string defaultNibName() const override { return "KZHomeViewController_iPhone"; }

    // Layout outlets.
    const UIViewPtr& contentSubview() const { return contentSubview_; }
    void setContentSubview(UIViewPtr view) { contentSubview_ = std::move(view); }
    UIViewPtr searchBarContainerView;
    std::shared_ptr<UIScrollView> menuScrollView;
    UIButtonPtr cameraBtn;
    std::shared_ptr<KZUILabel> localAvailableStorageInfoLabel;

    int contentSubviewState() const { return contentSubviewState_; }
    bool revealContentSubviewAnimated() const { return revealContentSubviewAnimated_; }

    void homeBtnPressed(const UIViewPtr& sender);
    void settingsBtnPressed(const UIViewPtr& sender);
    void revealMenuPartially();
    void revealMenuFully();
    void revealContentSubview();
    void resetSearchBar();
    void updateLocalStorageInfo();
    CGRect rectForContentSubviewForState(int state) const;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    void updateContentViewController(const UIViewControllerPtr& screen) override;
    void updateUIForUserCloudSigninStateChange() override;
    void updateUIForCameraComplete() override;

    bool searchBarShouldBeginEditing(UISearchBar& bar) override;
    void searchBarTextDidEndEditing(UISearchBar& bar) override;
    void searchBarCancelButtonClicked(UISearchBar& bar) override;
    void mediaSearchDisplayControllerDidFinishSearchWithMediaItem(KZMediaSearchDisplayController& controller,
                                                                  const KZMediaItemPtr& item) override;

private:
    void createPhoneSearchBar();
    void moveContentSubview(int state, std::function<void()> alongside, std::function<void()> completion);
    bool searchActive() const { return searchController && searchController->isActive(); }

    UIViewPtr contentSubview_;
    int contentSubviewState_ = StateNone;
    bool revealContentSubviewAnimated_ = false;
};
