// VXMediaView: a platform view that lays out a media handler's video view (its first sub-view) by
// a sizing model: 1 fills the bounds, 2 centres the ideal size, any other keeps the ideal aspect
// ratio within the bounds. The sizing model and the colour coding come from preferences 49
// (ClipViewDisplayMode) and 48 (ColorCodeViews). Nothing in the system makes one; the framework's
// handler shows its video through the client view.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/wrapper/vx_media_handler_protocols.h"
#include "platform/uikit/ui_color.h"
#include "platform/uikit/ui_view.h"

class VXMediaView : public UIView, public VXVideoControlsProtocol {
public:
    explicit VXMediaView(const CGRect& frame) : UIView(frame) {}

    void setFrame(const CGRect& frame) override;
    void setFrameSize(CGSize size);
    void idealSizeDidChange() { mediaViewFrameDidChange(); }
    void mediaViewFrameDidChange();
    CGRect mediaViewBounds() const;

    void didAddSubview(UIView* subview) override;
    void willRemoveSubview(UIView* subview) override;

    std::shared_ptr<NSObject> mediaHandler() const { return mMediaHandler.lock(); }
    void setMediaHandler(const std::shared_ptr<NSObject>& handler);
    CGSize idealSize() const;
    CGSize currentScaledSize() const;
    double scale() const;
    void setScale(double factor);
    void setScaledSize(CGSize) {}
    int32_t sizingModel() const { return mSizingModel; }
    UIColorPtr mediaViewColor() const { return mMediaViewColor; }
    UIView* actualMediaView() const { return mActualMediaView.get(); }

    bool canShowVideoControls() const override;
    void showVideoControls(bool) override { canShowVideoControls(); }
    bool areVideoControlsShown() const override { return true; }
    void didBeginFullScreen() {}
    void willEndFullScreen() {}
    void onOverlayVisibilityChanged() {}

private:
    VXMediaHandlerProtocol* handler() const;
    void closeOverlays() {}

    std::shared_ptr<UIView> mActualMediaView;
    std::weak_ptr<NSObject> mMediaHandler;
    int32_t mSizingModel = 0;
    int32_t mIsInSetFrame = 0;
    UIColorPtr mMediaViewColor;
};
