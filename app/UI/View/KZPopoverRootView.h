#pragma once

#include <functional>
#include <memory>

#include "app/UI/View/KZPopoverBackgroundView.h"
#include "platform/uikit/ui_view.h"

class KZPopoverRootView;

class KZPopoverRootViewDelegate {
public:
    virtual ~KZPopoverRootViewDelegate() = default;
    virtual void popoverRootViewDidDetectDismissGesture(KZPopoverRootView& rootView, bool animated) = 0;
};

// The clear view that fills a popover's window: it hosts the panel, places it by the anchor (a
// rectangle of the anchor view) within its bounds less the status bar's strips, veils the screen except
// the anchor when the panel has a veil colour, fades in and out, and reports a touch that begins more
// than 10 points outside the panel. Other touches, motions and remote-control events end here.
class KZPopoverRootView : public UIView {
public:
    KZPopoverRootView();

    const KZPopoverBackgroundViewPtr& popoverBackgroundView() const { return popoverBackgroundView_; }
    void setPopoverBackgroundView(KZPopoverBackgroundViewPtr panel);
    const CGSize& popoverContentSize() const { return popoverContentSize_; }
    void setPopoverContentSize(const CGSize& size);
    std::shared_ptr<KZPopoverRootViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZPopoverRootViewDelegate> delegate) { delegate_ = std::move(delegate); }
    bool animated() const { return animated_; }
    void setAnimated(bool animated) { animated_ = animated; }
    // Held weakly: the anchor (often the button that keeps this popover) belongs to another screen.
    UIViewPtr anchorView() const { return anchorView_.lock(); }
    void setAnchorView(const UIViewPtr& view) { anchorView_ = view; setNeedsLayout(); }
    const CGRect& anchorRect() const { return anchorRect_; }
    void setAnchorRect(const CGRect& rect) { anchorRect_ = rect; setNeedsLayout(); }

    using UIView::setHidden;
    void setHidden(bool hidden, bool animated) { setHidden(hidden, animated, nullptr); }
    // Not animated: at once, the completion with true. Animated, when the state changes: a fade of the
    // alpha over 0.25 s, hidden (or shown) around it, then the completion with the fade's finished flag.
    void setHidden(bool hidden, bool animated, std::function<void(bool finished)> completion);

    // The anchor rectangle in this view's coordinates; zero without an anchor view.
    CGRect anchorRectInRootView() const;

    void drawRect(const CGRect& rect) override;
    void layoutSubviews() override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet&, UIEvent*) override {}
    void touchesEnded(const UITouchSet&, UIEvent*) override {}
    void touchesCancelled(const UITouchSet&, UIEvent*) override {}
    void motionBegan(UIEventSubtype, UIEvent*) override {}
    void motionEnded(UIEventSubtype, UIEvent*) override {}
    void motionCancelled(UIEventSubtype, UIEvent*) override {}
    void remoteControlReceivedWithEvent(UIEvent*) override {}

private:
    KZPopoverBackgroundViewPtr popoverBackgroundView_;
    CGSize popoverContentSize_;
    std::weak_ptr<KZPopoverRootViewDelegate> delegate_;
    bool animated_ = false;
    std::weak_ptr<UIView> anchorView_;
    CGRect anchorRect_;
};

using KZPopoverRootViewPtr = std::shared_ptr<KZPopoverRootView>;
