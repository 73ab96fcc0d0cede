#pragma once

#include <memory>

#include "platform/uikit/ui_view.h"

// The system's volume view. This platform has neither a system volume slider nor wireless routes, so
// the view draws nothing; it only records that, while one showing its slider is in a window, the
// system's own volume overlay is held back.
class MPVolumeView : public UIView {
public:
    using UIView::UIView;
    ~MPVolumeView() override;

    bool showsVolumeSlider() const { return showsVolumeSlider_; }
    void setShowsVolumeSlider(bool shows);
    bool showsRouteButton() const { return showsRouteButton_; }
    void setShowsRouteButton(bool shows) { showsRouteButton_ = shows; }

    // Whether some volume view with its slider is in a window now.
    static bool isSystemVolumeOverlayHeldBack();

    void didMoveToWindow() override;

private:
    void update();

    bool showsVolumeSlider_ = true;
    bool showsRouteButton_ = true;
    bool holding_ = false;
};

using MPVolumeViewPtr = std::shared_ptr<MPVolumeView>;
