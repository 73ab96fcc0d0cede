#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/ui_bar_button_item.h"
#include "platform/uikit/ui_geometry.h"
#include "platform/uikit/ui_view.h"

class UINavigationController;
class UIStoryboard;

enum UIModalPresentationStyle : int {
    UIModalPresentationFullScreen = 0,
    UIModalPresentationPageSheet = 1,
    UIModalPresentationFormSheet = 2,
    UIModalPresentationCurrentContext = 3,
};

// The size of the sheet a form-sheet presentation shows on the tablet.
inline constexpr CGSize UIFormSheetSize{540, 620};

// What a navigation bar shows for a screen: its title and the buttons on either side.
class UINavigationItem : public NSObject {
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const UIBarButtonItemPtr& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(UIBarButtonItemPtr item);
    const UIBarButtonItemPtr& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(UIBarButtonItemPtr item);
    // Called after each change of the item or of its buttons (the bar showing it sets it).
    void setChangeObserver(std::function<void()> observer);

private:
    void changed() const {
        if (changed_) changed_();
    }
    void observe(const UIBarButtonItemPtr& item);

    std::string title_;
    UIBarButtonItemPtr left_;
    UIBarButtonItemPtr right_;
    std::function<void()> changed_;
};

// A screen: it owns a view tree, made on first use of view() by loadView: from the layout of its nib
// name (or of defaultNibName when it has none), else a plain view of the application frame.
//
// Containment: child screens have this one as parent. Presentation: a screen presents at most one
// other; the presented screen's view fills the presenter's window (on the tablet a form-sheet screen
// lies in a sheet container of UIFormSheetSize, centred in a dimming view that fills the window).
// Appearance calls follow the view in and out of a window. Rotation calls go from the window's root
// screen to its children and to the screen it presents.
class UIViewController : public UIResponder {
public:
    explicit UIViewController(std::string nibName = "");
    ~UIViewController() override;

    // The view, loaded on first use (loadView, then viewDidLoad).
    const UIViewPtr& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Sets the screen's view (layouts connect it through this); the view's next responder is the screen.
    void setView(UIViewPtr view);
    // Events the screen does not handle go on to its view's superview.
    std::shared_ptr<UIResponder> nextResponder() const override;
    const std::string& nibName() const { return nibName_; }
    // The layout the view comes from when no nib name was given; none by default.
    virtual std::string defaultNibName() const { return ""; }
    // Drops the loaded view, as the platform does under memory pressure, then viewDidUnload.
    void unloadView();

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::shared_ptr<UINavigationItem>& navigationItem() const { return navigationItem_; }
    // The storyboard the screen was made from; null otherwise.
    std::shared_ptr<UIStoryboard> storyboard() const { return storyboard_.lock(); }
    void setStoryboard(const std::shared_ptr<UIStoryboard>& storyboard) { storyboard_ = storyboard; }

    // Child screens.
    std::shared_ptr<UIViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return children_; }
    // Calls willMoveToParentViewController on the child; the caller adds its view and calls
    // didMoveToParentViewController.
    void addChildViewController(const std::shared_ptr<UIViewController>& child);
    // Leaves the parent and calls didMoveToParentViewController(null); the caller calls
    // willMoveToParentViewController(null) first.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(UIViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(UIViewController* /*parent*/) {}
    // The navigation controller among the parents; null when none.
    std::shared_ptr<UINavigationController> navigationController() const;

    // Modal presentation. The completion runs on a later turn of the main run loop when animated, at once
    // otherwise. A screen presents only while neither it nor any screen among the topmost of its parents and
    // their children presents; otherwise the request is dropped (logged) and the completion never runs.
    void presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                               std::function<void()> completion = nullptr);
    // Dismisses the screen this one presents, or, when it presents none, this one from its presenter.
    // Animated, no touch begins for the 0.4 s the phone's transition runs.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
    std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<UIViewController> presentingViewController() const { return presenting_.lock(); }
    UIModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
    void setModalPresentationStyle(UIModalPresentationStyle style) { modalPresentationStyle_ = style; }

    // Orientation. The platform's answers: always autorotate; all orientations on the tablet, all but
    // upside down on the phone; the old-style question answers portrait only.
    virtual bool shouldAutorotate() const { return true; }
    virtual UIInterfaceOrientationMask supportedInterfaceOrientations() const;
    virtual bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const;
    // Whether the orientation's bit is in supportedInterfaceOrientations.
    bool supportsInterfaceOrientation(UIInterfaceOrientation orientation) const;
    // The orientation of the view's window, else the status bar's.
    UIInterfaceOrientation interfaceOrientation() const;
    virtual void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration);
    virtual void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration);
    virtual void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation);

    // Status bar and layout answers.
    virtual int preferredStatusBarStyle() const { return UIStatusBarStyleDefault; }
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual std::shared_ptr<UIViewController> childViewControllerForStatusBarStyle() const { return nullptr; }
    virtual std::shared_ptr<UIViewController> childViewControllerForStatusBarHidden() const { return nullptr; }
    virtual UIRectEdge edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
    void setEdgesForExtendedLayout(UIRectEdge edges) { edgesForExtendedLayout_ = edges; }
    // 320 x 1100 unless set.
    virtual CGSize contentSizeForViewInPopover() const { return contentSizeForViewInPopover_; }
    void setContentSizeForViewInPopover(const CGSize& size) { contentSizeForViewInPopover_ = size; }
    // True for a screen shown as a form sheet: the keyboard stays while editing moves between fields.
    virtual bool disablesAutomaticKeyboardDismissal() const;

private:
    friend class UIView;
    void viewWillMoveToWindow(bool intoWindow);
    void viewDidMoveToWindow(bool inWindow);
    void showPresentedView(const std::shared_ptr<UIViewController>& controller);
    void hidePresentedView(const std::shared_ptr<UIViewController>& controller);

    std::string nibName_;
    UIViewPtr view_;
    std::string title_;
    std::shared_ptr<UINavigationItem> navigationItem_ = std::make_shared<UINavigationItem>();
    std::weak_ptr<UIStoryboard> storyboard_;
    std::weak_ptr<UIViewController> parent_;
    std::vector<std::shared_ptr<UIViewController>> children_;
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
    UIViewPtr presentationContainer_;  // the view this screen's presentation added to the window
    UIModalPresentationStyle modalPresentationStyle_ = UIModalPresentationFullScreen;
    UIRectEdge edgesForExtendedLayout_ = UIRectEdgeAll;
    CGSize contentSizeForViewInPopover_{320, 1100};
};

using UIViewControllerPtr = std::shared_ptr<UIViewController>;
