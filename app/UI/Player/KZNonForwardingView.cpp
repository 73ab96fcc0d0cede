/*
 * Passes a touch phase to UIView's own handler if forwardTouchEvents_ is set and drops it
 * otherwise; the flag is read per call, so a change during a touch affects its later phases.
 */
#include "app/UI/Player/KZNonForwardingView.h"

void KZNonForwardingView::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    if (forwardTouchEvents_) UIView::touchesBegan(touches, event);
}

void KZNonForwardingView::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    if (forwardTouchEvents_) UIView::touchesMoved(touches, event);
}

void KZNonForwardingView::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (forwardTouchEvents_) UIView::touchesEnded(touches, event);
}

void KZNonForwardingView::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    if (forwardTouchEvents_) UIView::touchesCancelled(touches, event);
}
