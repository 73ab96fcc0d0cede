#pragma once

#include <memory>

#include "app/UI/Player/KZVolumeSlider.h"
#include "app/UI/View/KZPopoverBackgroundView.h"
#include "platform/uikit/ui_system_volume_view.h"

// The volume popover's content: the slider, and an invisible system volume view that, while it is in
// the view, keeps the system's own volume overlay away.
class KZVolumeView : public UIView {
public:
    explicit KZVolumeView(const CGRect& frame = CGRectZero);

    const KZVolumeSliderPtr& volumeSlider() const { return volumeSlider_; }
    // NO holds the system's overlay back; YES lets it show again.
    void enableSystemVolumeIndicator(bool enabled);
    bool systemVolumeIndicatorEnabled() const { return systemVolumeIndicatorEnabled_; }
    const MPVolumeViewPtr& systemVolumeView() const { return systemVolumeView_; }

    void layoutSubviews() override;

private:
    KZVolumeSliderPtr volumeSlider_;
    MPVolumeViewPtr systemVolumeView_;
    bool systemVolumeIndicatorEnabled_ = true;
};

using KZVolumeViewPtr = std::shared_ptr<KZVolumeView>;

// The volume popover's panel.
class KZVolumePopoverBackgroundView : public KZPopoverBackgroundView {
public:
    // Grey 0.2, with a black shadow of opacity 0.8 and radius 10, no offset.
    static std::shared_ptr<KZVolumePopoverBackgroundView> defaultPopoverBackgroundView();
};
