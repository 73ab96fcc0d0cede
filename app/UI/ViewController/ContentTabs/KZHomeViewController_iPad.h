/*
 * Turns the tablet home's touches and delegate callbacks into calls on two switches,
 * showSearchOverlay and showAccountSettingsViewController. Opening and closing use the same switch
 * with true or false, so a button, the dimmed layer and the panel's own finish callback meet in
 * one place. A change to how either one appears or goes belongs in its switch, not in the
 * handlers.
 */
#pragma once

#include <memory>

#include "app/UI/ViewController/KZHomeViewController.h"
#include "app/UI/ViewController/KZSearchOverlayView.h"

// The tablet's home: the tab buttons always show; the search button opens a search overlay, and the
// account button slides the account panel in from the left over a dimmed layer.
class KZHomeViewController_iPad : public KZHomeViewController,
                                  public KZSearchOverlayViewDelegate,
                                  public KZHomeAccountSettingsViewControllerDelegate {
public:
    static constexpr double kDimmedAlpha = 0.4;
    static constexpr double kPanelAnimationDuration = 0.25;

    using KZHomeViewController::KZHomeViewController;
    std::string defaultNibName() const override { return "KZHomeViewController_iPad"; }

    // Layout outlet: the dimming layer behind the account panel.
    UIViewPtr dimmedOverlayButton;
    // Returns a reference to the member itself, so a caller that must keep the overlay across a
    // later show or removal should copy the pointer.
    const std::shared_ptr<KZSearchOverlayView>& searchOverlayView() const { return searchOverlayView_; }
    bool isSearchOverlayVisible() const { return isSearchOverlayVisible_; }

    void showSearchController(const UIViewPtr&) { showSearchOverlay(true); }
    void settingsBtnPressed(const UIViewPtr&) { showAccountSettingsViewController(true); }
    void touchedDimmedOverlayButton(const UIViewPtr&) { showAccountSettingsViewController(false); }
    void showSearchOverlay(bool visible);
    void removeSearchOverlayView();
    void keyboardWillHide();
    ~KZHomeViewController_iPad() override;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void showAccountSettingsViewController(bool show) override;
    void updateUIForUserCloudSigninStateChange() override;
    void updateUIForCloudDeviceStateChange() override { KZHomeViewController::updateUIForCloudDeviceStateChange(); }

    // A dismissal that starts in the overlay takes the same route as one asked for by this
    // controller.
    void searchOverlayViewDidDismiss(KZSearchOverlayView&) override { showSearchOverlay(false); }
    void mediaSearchDisplayControllerDidEndSearch(KZMediaSearchDisplayController& controller) override;
    // The panel reporting that it is done closes it just as a touch on the dimmed layer does.
    void didFinishShowingAccountSettingsViewController(const UIViewControllerPtr&) override { showAccountSettingsViewController(false); }

private:
    std::shared_ptr<KZSearchOverlayView> searchOverlayView_;
    bool isSearchOverlayVisible_ = false;
    NSObjectPtr keyboardObserver_;
};
