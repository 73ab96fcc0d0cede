#pragma once

#include <memory>

#include "platform/uikit/ui_gesture_recognizer.h"
#include "platform/uikit/ui_scroll_view.h"

// The zoomable container of the video: fits the natural size into its bounds, zooms between 1 and 4
// by pinch, and zooms to fit or to fill the screen. Laid out at another size than the one it fitted the
// video into (made at the upright screen's size and shown turned), it fits the video anew.
class KZVideoScrollView : public UIScrollView {
public:
    explicit KZVideoScrollView(const CGRect& frame = CGRectZero);

    const UIViewPtr& videoView() const { return videoView_; }
    void setVideoView(UIViewPtr view);
    const CGSize& naturalVideoSize() const { return naturalVideoSize_; }
    void setNaturalVideoSize(const CGSize& size);
    const CGSize& baseVideoSize() const { return baseVideoSize_; }
    bool hasUserZoomed() const { return hasUserZoomed_; }
    double zoomScale() const { return zoomScale_; }
    double minimumZoomScale() const { return 1; }
    double maximumZoomScale() const { return 4; }
    void setZoomScale(double scale, bool animated);

    void noteScreenOrientationDidChange();
    void zoomToFit();
    void zoomToFill();

    // Zooming as its own delegate: the video view zooms; a pinch marks the zoom as the user's.
    const UIViewPtr& viewForZoomingInScrollView() const { return videoView_; }
    void scrollViewWillBeginZooming(bool byPinch) { hasUserZoomed_ = byPinch; }
    void scrollViewDidZoom() { setNeedsLayout(); }

    void layoutSubviews() override;

private:
    void updateContentSize();
    void handlePinch(UIPinchGestureRecognizer& pinch);

    UIViewPtr videoView_;
    CGSize naturalVideoSize_;
    CGSize baseVideoSize_;
    // The bounds' size the base size was fitted into.
    CGSize fittedBoundsSize_;
    bool hasUserZoomed_ = false;
    double zoomScale_ = 1;
    double pinchStartScale_ = 1;
    UIPinchGestureRecognizerPtr pinch_;
};

using KZVideoScrollViewPtr = std::shared_ptr<KZVideoScrollView>;
