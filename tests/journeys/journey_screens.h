#pragma once

// What the journeys know of the program's screens: where their controls are, in points, and how to
// tell a screen by its colours.

#include <cmath>

#include "platform/graphics/cg_geometry.h"
#include "tests/journeys/journey_app.h"

namespace journey_screens {

// The welcome screen of the first run.
inline constexpr CGPoint kWelcomeCreateAccount{160, 327};
inline constexpr CGPoint kWelcomeSignIn{160, 386};
// The sign-in form.
inline constexpr CGPoint kSignInEmail{160, 140};
inline constexpr CGPoint kSignInPassword{160, 190};
inline constexpr CGPoint kSignInButton{160, 249};
inline constexpr CGPoint kSignInBack{48, 41};
// "Your cloud is ready": Continue.
inline constexpr CGPoint kAccountReadyContinue{160, 343};
// The tour: Next, and Start on its last page.
inline constexpr CGPoint kTourNext{260, 540};
inline constexpr CGPoint kTourStart{250, 540};
// The library's navigation bar: the menu button and the bar's colour.
inline constexpr CGPoint kMenuButton{26, 42};
inline constexpr JourneyRegion kNavigationBar{0, 22, 320, 40};

// The first run's dark blue.
inline bool showsFirstRunBackground(const UIRenderedPicture& picture) {
    const auto colour = journey_picture::mean(picture, {0, 500, 320, 60});
    return colour.b > colour.r + 10 && colour.brightness() < 60;
}
// A library screen: the grey navigation bar over a light page.
inline bool showsLibraryScreen(const UIRenderedPicture& picture) {
    const auto bar = journey_picture::mean(picture, kNavigationBar);
    return std::abs(bar.r - bar.b) < 8 && bar.brightness() > 70 && bar.brightness() < 120;
}

}  // namespace journey_screens
