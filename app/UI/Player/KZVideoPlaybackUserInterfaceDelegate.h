#pragma once

#include <functional>

#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_button.h"

// What the controls overlay reports: every control and gesture becomes one call.
class KZVideoPlaybackUserInterfaceDelegate {
public:
    virtual ~KZVideoPlaybackUserInterfaceDelegate() = default;
    virtual void videoUIDone() = 0;
    virtual void videoUIPlay() = 0;
    virtual void videoUIPause() = 0;
    // The volume button is the popover's anchor.
    virtual void videoUIShowVolumePopover(const UIButtonPtr& volumeButton) = 0;
    // The completion must run exactly once, when the volume popover is gone (at once when none shows).
    virtual void videoUIHideVolumePopoverAnimated(bool animated, std::function<void()> completion) = 0;
    virtual void videoUIProgressSliderStart(double time) = 0;
    virtual void videoUIProgressSliderMoved(double time) = 0;
    virtual void videoUIProgressSliderEnd(double time) = 0;
    virtual void videoUISourceOverlayShown() = 0;
    virtual void videoUIPrevious() = 0;
    virtual void videoUINext() = 0;
    virtual void videoUIBeginSeekingForward() = 0;
    virtual void videoUIEndSeekingForward() = 0;
    virtual void videoUIBeginSeekingBackward() = 0;
    virtual void videoUIEndSeekingBackward() = 0;
    virtual void videoUIShowTools(const UIButtonPtr& toolsButton) = 0;
    virtual void videoUIVisibilityStateChanged(bool visible) = 0;
    virtual void videoUIVisibilityAnimated(bool visible) = 0;
    virtual void videoUIVisibilityStateChangedOnTap(bool visible) = 0;
    // Answered once, on the main thread, through the overlay's addThumbnailImage.
    virtual void videoUINeedsThumbnailsWithSize(const CGSize& size, double time, int options) = 0;
    virtual void videoUIUpload() = 0;
    virtual void videoUIShare() = 0;
    virtual void videoUIVolumeSwypeStart() = 0;
    virtual void videoUIVolumeSwypeUpdate(double change) = 0;
};
