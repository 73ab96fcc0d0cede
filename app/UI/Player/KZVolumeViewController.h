#pragma once

#include <memory>

#include "app/UI/Player/KZVolumeView.h"
#include "app/UI/ViewController/KZViewController.h"

inline constexpr const char* KZVolumeViewControllerUserInteractionStateDidChangeNotification =
    "KZVolumeViewControllerUserInteractionStateDidChangeNotification";

class KZVolumeViewControllerDelegate {
public:
    virtual ~KZVolumeViewControllerDelegate() = default;
    virtual void changeVolumeToValue(float value) = 0;
};

// The volume popover's screen: follows the player's volume and output, and tells its delegate the
// volume the user chose. A touch on the slider is announced as an interaction, begun and ended.
class KZVolumeViewController : public KZViewController {
public:
    KZVolumeViewController();
    ~KZVolumeViewController() override;

    std::shared_ptr<KZVolumeViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZVolumeViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    KZVolumeSliderPtr volumeSlider();
    float volume() const { return volume_; }
    bool isChangingVolume() const { return isChangingVolume_; }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    KZVolumeView& volumeView();

    std::weak_ptr<KZVolumeViewControllerDelegate> delegate_;
    float volume_ = 0;
    bool isChangingVolume_ = false;
    bool isViewAppearing_ = false;
};

using KZVolumeViewControllerPtr = std::shared_ptr<KZVolumeViewController>;
