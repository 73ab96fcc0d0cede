#pragma once

#include <memory>
#include <string>

#include "app/UI/View/KZUILabel.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/foundation/ns_timer.h"

// A title that fades in, drifts slowly down the screen and fades out, then leads on; a touch cuts it
// short. The timings are the subclass's: fade in, hold, drift.
class KZFirstRunAnimatedTitleViewController : public KZViewController {
public:
    const std::shared_ptr<KZUILabel>& messageLbl() const { return messageLbl_; }
    const std::shared_ptr<NSTimer>& titleFadeOutTimer() const { return titleFadeOutTimer_; }
    const std::shared_ptr<NSTimer>& tourFadeInTimer() const { return tourFadeInTimer_; }

    void fadeOut();
    virtual void presentNextViewController();

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;

protected:
    virtual std::string messageKey() const = 0;
    // Fade-in, the wait before the fade-out, and the drift, in seconds.
    virtual double fadeInDuration() const { return 0.5; }
    virtual double fadeOutDelay() const { return 2.0; }
    virtual double driftDuration() const { return 18.0; }
    void invalidateTimers();

private:
    std::shared_ptr<KZUILabel> messageLbl_;
    std::shared_ptr<NSTimer> titleFadeOutTimer_;
    std::shared_ptr<NSTimer> tourFadeInTimer_;
    std::shared_ptr<NSTimer> touchFadeOutTimer_;
};

// Before the tour: leads to the tour.
class KZFirstRunPreTourViewController : public KZFirstRunAnimatedTitleViewController {
public:
    void presentNextViewController() override;

protected:
    std::string messageKey() const override { return "FR_PRE_TOUR_TITLE"; }
};

// After the tour: slower, and ends the first run.
class KZFirstRunPostTourViewController : public KZFirstRunAnimatedTitleViewController {
public:
    void presentNextViewController() override;

protected:
    std::string messageKey() const override { return "FR_POST_TOUR_TITLE"; }
    double fadeInDuration() const override { return 1.5; }
    double fadeOutDelay() const override { return 4.0; }
    double driftDuration() const override { return 33.64; }
};
