/*
 * Passes events along the chain of next responders and keeps the one first responder of the
 * process. The default handlers only forward, so an event nobody handles ends where nextResponder
 * is null. Taking first place makes the current holder resign first, and every query reads the
 * same weak reference.
 */
#include "platform/uikit/ui_responder.h"

namespace {
std::weak_ptr<UIResponder>& firstResponder() {
    // Weak, so being first does not keep a responder alive; once it is destroyed, there is simply
    // no first responder.
    static std::weak_ptr<UIResponder> responder;
    return responder;
}
}  // namespace

// An override that does not call this base version stops the event there.
void UIResponder::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesBegan(touches, event);
}
void UIResponder::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesMoved(touches, event);
}
void UIResponder::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesEnded(touches, event);
}
void UIResponder::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}
void UIResponder::motionBegan(UIEventSubtype motion, UIEvent* event) {
    if (auto next = nextResponder()) next->motionBegan(motion, event);
}
void UIResponder::motionEnded(UIEventSubtype motion, UIEvent* event) {
    if (auto next = nextResponder()) next->motionEnded(motion, event);
}
void UIResponder::motionCancelled(UIEventSubtype motion, UIEvent* event) {
    if (auto next = nextResponder()) next->motionCancelled(motion, event);
}
void UIResponder::remoteControlReceivedWithEvent(UIEvent* event) {
    if (auto next = nextResponder()) next->remoteControlReceivedWithEvent(event);
}

bool UIResponder::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    if (isFirstResponder()) return true;
    // The holder may refuse, and then nothing changes. The call is virtual, so a subclass can
    // finish its editing before the place is taken.
    if (auto current = firstResponder().lock(); current && !current->resignFirstResponder()) return false;
    firstResponder() = std::static_pointer_cast<UIResponder>(shared_from_this());
    return true;
}

bool UIResponder::resignFirstResponder() {
    // Only the holder clears the reference; for another responder this changes nothing and still
    // succeeds.
    if (isFirstResponder()) firstResponder().reset();
    return true;
}

bool UIResponder::isFirstResponder() const {
    return firstResponder().lock().get() == this;
}

std::shared_ptr<UIResponder> UIResponder::currentFirstResponder() {
    return firstResponder().lock();
}

void UIResponder::setAssociatedObject(const void* key, NSObjectPtr object) {
    // Null removes the entry, and a second object under the same key replaces the first.
    if (object) associatedObjects_[key] = std::move(object);
    else associatedObjects_.erase(key);
}

NSObjectPtr UIResponder::associatedObject(const void* key) const {
    auto it = associatedObjects_.find(key);
    return it == associatedObjects_.end() ? nullptr : it->second;
}
