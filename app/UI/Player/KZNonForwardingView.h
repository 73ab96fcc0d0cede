#pragma once

#include "platform/uikit/ui_view.h"

// A view that keeps the touches on its background to itself unless told to pass them on.
class KZNonForwardingView : public UIView {
public:
    using UIView::UIView;

    bool forwardTouchEvents() const { return forwardTouchEvents_; }
    void setForwardTouchEvents(bool forward) { forwardTouchEvents_ = forward; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

private:
    bool forwardTouchEvents_ = false;
};
