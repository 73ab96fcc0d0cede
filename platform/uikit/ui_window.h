#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/ui_geometry.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_view.h"

class UIViewController;
using UIViewControllerPtr = std::shared_ptr<UIViewController>;

using UIWindowLevel = double;
inline constexpr UIWindowLevel UIWindowLevelNormal = 0;
inline constexpr UIWindowLevel UIWindowLevelStatusBar = 1000;
inline constexpr UIWindowLevel UIWindowLevelAlert = 2000;

// A window: the top of a view tree, shown on the screen (its frame is in screen coordinates); one
// window at a time is the key window. A new window is hidden until it is shown (setHidden(false) or
// makeKeyAndVisible). The application knows the windows shown, ordered by level and then by the
// order they were shown.
//
// The root screen's view fills the window. When the interface turns, the views that fill the window
// (the root view and the views of screens presented in it) are turned by a transform, their bounds
// taking the turned size, as the window itself keeps the screen's portrait geometry.
class UIWindow : public UIView {
public:
    UIWindow();
    explicit UIWindow(const CGRect& frame);
    ~UIWindow() override;

    const UIViewControllerPtr& rootViewController() const { return rootViewController_; }
    // The screen's view fills the window, turned to the window's orientation.
    void setRootViewController(UIViewControllerPtr controller);
    // The screen the window is shown on; the main screen unless set.
    std::shared_ptr<UIScreen> screen() const;
    void setScreen(std::shared_ptr<UIScreen> screen) { screen_ = std::move(screen); }
    bool isOnMainScreen() const { return !screen_ || screen_ == UIScreen::mainScreen(); }
    UIWindowLevel windowLevel() const { return windowLevel_; }
    void setWindowLevel(UIWindowLevel level) { windowLevel_ = level; }

    void setHidden(bool hidden) override;
    // Shows the window and makes it the application's key window.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}

    // Screen coordinates to the window's and back (windows are not turned or scaled).
    CGPoint convertPointFromScreen(const CGPoint& point) const;
    CGPoint convertPointToScreen(const CGPoint& point) const;

    // The orientation the window's screens are shown in.
    UIInterfaceOrientation interfaceOrientation() const { return orientation_; }
    // Turns the views that fill the window to the orientation (no screen is asked; see UIApplication).
    void applyInterfaceOrientation(UIInterfaceOrientation orientation);
    // Makes a view fill the window in its orientation, and turn with it from now on.
    void addOrientedView(const UIViewPtr& view);
    void removeOrientedView(const UIView* view);

    // Lays out the window's tree and draws every view marked for display.
    void layoutAndDisplayIfNeeded();

private:
    void fitToOrientation(UIView& view) const;

    UIViewControllerPtr rootViewController_;
    std::shared_ptr<UIScreen> screen_;
    UIWindowLevel windowLevel_ = UIWindowLevelNormal;
    UIInterfaceOrientation orientation_ = UIInterfaceOrientationPortrait;
    std::vector<std::weak_ptr<UIView>> orientedViews_;
};

using UIWindowPtr = std::shared_ptr<UIWindow>;

// The turn of the views that fill a window for the interface orientation, about their centre.
CGAffineTransform UIWindowTransformForInterfaceOrientation(UIInterfaceOrientation orientation);

// Users of windows handle their root screens.
#include "platform/uikit/ui_view_controller.h"
