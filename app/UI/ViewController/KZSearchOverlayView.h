/*
 * Puts a search bar over a screen's content, next to an anchor view. The owner sets the search
 * bar, the anchor and the delegate, then shows and hides the overlay. A tap outside the search bar
 * only reports to the delegate, which has to do the hiding. The anchor and the delegate are held
 * weakly, so somebody else must keep them alive.
 */
#pragma once

#include <functional>
#include <memory>

#include "platform/uikit/ui_gesture_recognizer.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "platform/uikit/ui_search_bar.h"
#include "platform/uikit/ui_view.h"

class KZSearchOverlayView;

// Told of a dismissing tap while the overlay is still showing.
class KZSearchOverlayViewDelegate {
public:
    virtual ~KZSearchOverlayViewDelegate() = default;
    virtual void searchOverlayViewDidDismiss(KZSearchOverlayView&) = 0;
};

// The tablet's search overlay: a light veil over the screen and a transparent bar carrying the search
// bar, whose right edge lines up with the anchor view's (the home's search button). A tap on the veil
// away from the search bar dismisses it through the delegate.
class KZSearchOverlayView : public UIView, public UIGestureRecognizerDelegate {
public:
    static constexpr double kVeilAlpha = 0.2;
    // Points around the search bar in which a tap does not dismiss.
    static constexpr double kSearchBarTouchMargin = 10;
    // Used for the bar's first frame; later frames use the margin measured from it.
    static constexpr double kBarRightInset = 8;

    KZSearchOverlayView() : KZSearchOverlayView(CGRectZero) {}
    explicit KZSearchOverlayView(const CGRect& frame);
    // The coder isn't read: the view starts empty, as with the default constructor.
    explicit KZSearchOverlayView(const NSCoder&) : KZSearchOverlayView(CGRectZero) {}

    const UISearchBarPtr& searchBar() const { return searchBar_; }
    void setSearchBar(UISearchBarPtr searchBar);
    UIViewPtr anchorView() const { return anchorView_.lock(); }
    void setAnchorView(const UIViewPtr& view) { anchorView_ = view; setNeedsLayout(); }
    std::shared_ptr<KZSearchOverlayViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZSearchOverlayViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<UINavigationBar>& navigationBar() const { return navigationBar_; }
    const UIViewPtr& veilView() const { return veilView_; }
    bool isAnimating() const { return animating_; }
    double navigationBarRightMargin() const { return navigationBarRightMargin_; }

    // Plain hiding takes the same path as the animated one, so the veil and the keyboard focus
    // follow.
    void setHidden(bool hidden) override { setHiddenAnimated(hidden, false, nullptr); }
    void setHiddenAnimated(bool hidden, bool animated, std::function<void(bool finished)> completion = nullptr);
    // In the overlay's coordinates; the bar's current frame while the search bar or the anchor is
    // missing.
    CGRect computeNavigationBarFrame() const;
    void layoutSubviews() override;

    bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;

private:
    void ensureTap();

    std::shared_ptr<UINavigationBar> navigationBar_;
    UISearchBarPtr searchBar_;
    std::weak_ptr<UIView> anchorView_;
    UIViewPtr veilView_;
    std::weak_ptr<KZSearchOverlayViewDelegate> delegate_;
    // Null until setSearchBar is first called.
    std::shared_ptr<UITapGestureRecognizer> tap_;
    // While set, layoutSubviews leaves all frames alone.
    bool animating_ = false;
    double navigationBarRightMargin_ = 0;
};
