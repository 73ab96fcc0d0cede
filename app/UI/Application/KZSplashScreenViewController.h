#pragma once

#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_view_controller.h"

// The screen that shows the app's launch image and nothing else, so the picture stays the same when the app
// takes over from the system's launch screen. This plain form presents no other screen.
class KZSplashScreenViewController : public UIViewController {
public:
    // The bundle's launch image "Default.png"; null when the bundle has none (the view is then black).
    const UIImagePtr& launchImage() const { return launchImage_; }

protected:
    void loadView() override;

private:
    UIImagePtr launchImage_;
};
