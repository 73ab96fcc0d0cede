#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/foundation/ns_object.h"

class UITouch;
class UIEvent;
using UITouchPtr = std::shared_ptr<UITouch>;
using UITouchSet = std::vector<UITouchPtr>;

// Kinds of motion events (shaking) and of remote-control commands (headset, media keys, lock screen).
enum UIEventSubtype : int {
    UIEventSubtypeNone = 0,
    UIEventSubtypeMotionShake = 1,
    UIEventSubtypeRemoteControlPlay = 100,
    UIEventSubtypeRemoteControlPause = 101,
    UIEventSubtypeRemoteControlStop = 102,
    UIEventSubtypeRemoteControlTogglePlayPause = 103,
    UIEventSubtypeRemoteControlNextTrack = 104,
    UIEventSubtypeRemoteControlPreviousTrack = 105,
    UIEventSubtypeRemoteControlBeginSeekingBackward = 106,
    UIEventSubtypeRemoteControlEndSeekingBackward = 107,
    UIEventSubtypeRemoteControlBeginSeekingForward = 108,
    UIEventSubtypeRemoteControlEndSeekingForward = 109,
};

// The base of objects that take part in event handling: views, screens, the app's delegate. Events a
// responder does not handle go on to its next responder (a view's screen, else its superview).
class UIResponder : public NSObject {
public:
    virtual std::shared_ptr<UIResponder> nextResponder() const { return nullptr; }

    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event);
    virtual void motionBegan(UIEventSubtype motion, UIEvent* event);
    virtual void motionEnded(UIEventSubtype motion, UIEvent* event);
    virtual void motionCancelled(UIEventSubtype motion, UIEvent* event);
    virtual void remoteControlReceivedWithEvent(UIEvent* event);

    // One responder at a time is first (the one editing text).
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static std::shared_ptr<UIResponder> currentFirstResponder();

    // Objects attached to this one for its lifetime under a key (an address the attacher owns).
    void setAssociatedObject(const void* key, NSObjectPtr object);
    NSObjectPtr associatedObject(const void* key) const;

private:
    std::map<const void*, NSObjectPtr> associatedObjects_;
};
