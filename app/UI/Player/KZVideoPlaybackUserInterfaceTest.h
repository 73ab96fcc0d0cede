/*
 * Lets a test watch the video overlay from both sides: what it tells its delegate and where its
 * views lie on screen. A rig builds the overlay, hands it a recording delegate and shows it in a
 * window; the test then drives it by touches or setters and compares the recorded texts with an
 * exact list. Reading the list through take() empties it, so a later check sees only what came
 * after.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/UI/Player/KZVideoPlaybackUserInterface.h"
#include "tests/support/ui_test_environment.h"

// Records the overlay's delegate calls as short texts; answers the popover as told and thumbnail
// requests through a hook.
class KZRecordingVideoUIDelegate : public KZVideoPlaybackUserInterfaceDelegate {
public:
    enum class PopoverAnswer { AtOnce, Held, Never };
    PopoverAnswer popoverAnswer = PopoverAnswer::AtOnce;
    // Filled only under Held. Calling it leaves it stored, so a test can call it a second time to
    // see how the overlay takes a repeated completion.
    std::function<void()> heldPopoverCompletion;
    struct ThumbnailRequest {
        CGSize size;
        double time;
        int options;
    };
    // Kept apart from calls, so thumbnail requests do not show up in the exact call lists the
    // tests compare.
    std::vector<ThumbnailRequest> thumbnailRequests;
    std::vector<std::string> calls;

    void videoUIDone() override { calls.push_back("done"); }
    void videoUIPlay() override { calls.push_back("play"); }
    void videoUIPause() override { calls.push_back("pause"); }
    void videoUIShowVolumePopover(const UIButtonPtr&) override { calls.push_back("volume"); }
    void videoUIHideVolumePopoverAnimated(bool animated, std::function<void()> completion) override {
        // Recorded before the completion runs, so under AtOnce the calls that the completion
        // causes follow this one in the list. Under Never the completion is dropped.
        calls.push_back(animated ? "hidePopover:1" : "hidePopover:0");
        if (!completion) return;
        if (popoverAnswer == PopoverAnswer::AtOnce) completion();
        else if (popoverAnswer == PopoverAnswer::Held) heldPopoverCompletion = completion;
    }
    void videoUIProgressSliderStart(double t) override { calls.push_back("start:" + text(t)); }
    void videoUIProgressSliderMoved(double t) override { calls.push_back("moved:" + text(t)); }
    void videoUIProgressSliderEnd(double t) override { calls.push_back("end:" + text(t)); }
    void videoUISourceOverlayShown() override { calls.push_back("sourceShown"); }
    void videoUIPrevious() override { calls.push_back("previous"); }
    void videoUINext() override { calls.push_back("next"); }
    void videoUIBeginSeekingForward() override {}
    void videoUIEndSeekingForward() override {}
    void videoUIBeginSeekingBackward() override {}
    void videoUIEndSeekingBackward() override {}
    void videoUIShowTools(const UIButtonPtr&) override { calls.push_back("tools"); }
    void videoUIVisibilityStateChanged(bool v) override { calls.push_back(v ? "state:1" : "state:0"); }
    void videoUIVisibilityAnimated(bool v) override { calls.push_back(v ? "animated:1" : "animated:0"); }
    void videoUIVisibilityStateChangedOnTap(bool v) override { calls.push_back(v ? "tap:1" : "tap:0"); }
    void videoUINeedsThumbnailsWithSize(const CGSize& size, double time, int options) override {
        thumbnailRequests.push_back({size, time, options});
    }
    void videoUIUpload() override { calls.push_back("upload"); }
    void videoUIShare() override { calls.push_back("share"); }
    void videoUIVolumeSwypeStart() override { calls.push_back("swipeStart"); }
    void videoUIVolumeSwypeUpdate(double change) override { calls.push_back("swipe:" + text(change)); }

    // The calls so far, then forgotten.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

private:
    // %g drops trailing zeros and keeps six significant digits: 45.0 becomes "45", and a 0.5 with
    // a tiny rounding error still becomes "0.5".
    static std::string text(double value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", value);
        return buffer;
    }
};

// A full-screen overlay in a shown window with a recording delegate, laid out.
struct KZVideoOverlayRig {
    KZVideoPlaybackUserInterfacePtr overlay;
    std::shared_ptr<KZRecordingVideoUIDelegate> delegate = std::make_shared<KZRecordingVideoUIDelegate>();
    UIWindowPtr window;

    // The delegate is set before the window shows the overlay, so calls made while it appears are
    // recorded too. The layout at the end gives the subviews the frames that centreOf() reads.
    explicit KZVideoOverlayRig(const CGRect& frame = UIScreen::mainScreen()->bounds()) {
        overlay = KZVideoPlaybackUserInterface::create(frame);
        overlay->setDelegate(delegate);
        window = UITestEnvironment::showInWindow(overlay);
        overlay->layoutIfNeeded();
    }
    // The centre of a subview in screen coordinates (the window covers the screen from its origin).
    CGPoint centreOf(const UIView& view) const {
        return view.convertPointToView(CGPointMake(view.bounds().size.width / 2, view.bounds().size.height / 2), nullptr);
    }
};
