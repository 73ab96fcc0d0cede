/*
 * Connects the volume slider with the player in both directions. Player notifications update the
 * remembered volume and, while the screen shows and no touch is changing it, the slider; slider
 * events go to the delegate, which is asked to change the volume. A touch on the slider is also
 * posted as a notification when it begins and when it ends.
 */
#include "app/UI/Player/KZVolumeViewController.h"

#include "app/ApplicationSupport/KZOnce.h"
#include "app/MediaPlayer/KZMediaPlayerNotifications.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"

namespace {

constexpr double kVolumeTipDuration = 4;

void postVolumeInteraction(KZVolumeViewController& controller, bool interacting) {
    NSNotificationCenter::defaultCenter().postNotificationName(KZVolumeViewControllerUserInteractionStateDidChangeNotification,
                                                               Value(controller.shared_from_this()),
                                                               {{"interacting", Value(interacting)}});
}

}  // namespace

KZVolumeViewController::KZVolumeViewController() {
    auto& center = NSNotificationCenter::defaultCenter();
    // The observers capture a bare this, so the destructor has to remove them.
    center.addObserver(this, KZMediaPlayerVolumeDidChangeNotification, Value(), [this](const NSNotification& note) {
        auto it = note.userInfo.find(KZMediaPlayerVolumeDidChangeNotification_UserInfoVolumeKey);
        if (it == note.userInfo.end() || !it->second.isNumber()) return;
        // Remembered even when the slider is left alone, so that viewDidAppear can catch up: a
        // change from 0.3 to 0.6 behind a hidden screen shows at the next appearance.
        volume_ = static_cast<float>(it->second.doubleValue());
        // A volume arriving in the middle of a drag would move the thumb from under the finger.
        // setValue sends no event, so the value does not go back to the delegate.
        if (!isChangingVolume_ && isViewAppearing_) volumeSlider()->setValue(volume_);
    });
    center.addObserver(this, KZMediaPlayerVolumeSinkDidChangeNotification, Value(), [this](const NSNotification& note) {
        auto it = note.userInfo.find(KZMediaPlayerVolumeSinkDidChangeNotification_UserInfoVolumeSinkKey);
        // A missing or non-numeric sink counts as another output, which lets the system's overlay
        // show.
        const bool phoneOutput = it != note.userInfo.end() && it->second.isNumber() && it->second.integerValue() == 1;
        volumeView().enableSystemVolumeIndicator(!phoneOutput);
    });
}

KZVolumeViewController::~KZVolumeViewController() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

// The cast holds because loadView sets a KZVolumeView as the view.
KZVolumeView& KZVolumeViewController::volumeView() { return static_cast<KZVolumeView&>(*view()); }

KZVolumeSliderPtr KZVolumeViewController::volumeSlider() { return volumeView().volumeSlider(); }

void KZVolumeViewController::loadView() {
    auto view = std::make_shared<KZVolumeView>();
    auto& slider = *view->volumeSlider();
    // The controller owns the view and so the slider; a strong reference in the slider's handlers
    // would keep all of them alive for ever.
    std::weak_ptr<NSObject> self = weak_from_this();
    auto me = [self]() { return std::static_pointer_cast<KZVolumeViewController>(self.lock()); };
    slider.addTarget(self, [me](UIControl&, UIEvent*) { me()->isChangingVolume_ = true; }, UIControlEventTouchDown);
    slider.addTarget(self, [me](UIControl& control, UIEvent*) {
        // volume_ is not touched here: it changes when the player announces its new volume.
        if (auto delegate = me()->delegate()) delegate->changeVolumeToValue(static_cast<KZVolumeSlider&>(control).value());
    }, UIControlEventValueChanged);
    // A cancelled touch ends the change and the interaction as a release does, so the slider follows
    // the volume again.
    const UIControlEvents ends = UIControlEventTouchUpInside | UIControlEventTouchUpOutside | UIControlEventTouchCancel;
    slider.addTarget(self, [me](UIControl&, UIEvent*) { me()->isChangingVolume_ = false; }, ends);
    slider.addTarget(self, [me](UIControl&, UIEvent*) { postVolumeInteraction(*me(), true); }, UIControlEventTouchDown);
    slider.addTarget(self, [me](UIControl&, UIEvent*) { postVolumeInteraction(*me(), false); }, ends);
    setView(view);
}

void KZVolumeViewController::viewDidAppear(bool animated) {
    KZViewController::viewDidAppear(animated);
    volumeSlider()->setValue(volume_);
    isViewAppearing_ = true;
}

void KZVolumeViewController::viewDidDisappear(bool animated) {
    KZViewController::viewDidDisappear(animated);
    isViewAppearing_ = false;
    KZOnce::sharedInstance()->executeBlock(
        [] { KZNotificationManager::showNotificationWithMessage(NSLocalizedString("TIP_PLAYER_SWYPE_VOLUME"), kVolumeTipDuration); },
        "volumeBarHidden");
}
