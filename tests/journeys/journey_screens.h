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

// The Recent screen: the newest item's large tile, then small tiles two to a row. The item tiles are
// dark under their title; the tiles of offers are blue.
inline constexpr JourneyRegion kRecentTitleBands[] = {
    {8, 225, 304, 50}, {8, 381, 148, 50}, {164, 381, 148, 50}, {8, 537, 148, 30}};
inline constexpr CGPoint kRecentFirstTile{160, 147};
inline constexpr JourneyRegion kRecentFirstTitle{12, 228, 200, 24};
inline constexpr CGPoint kRecentFirstTileMore{298, 261};
// The action sheet of an item's "..." button, and the share channels' sheet.
inline constexpr CGPoint kItemSheetPlay{160, 318};
inline constexpr CGPoint kItemSheetShare{160, 362};
inline constexpr CGPoint kItemSheetUpload{160, 406};
inline constexpr CGPoint kItemSheetRename{160, 450};
inline constexpr CGPoint kItemSheetDelete{160, 494};
inline constexpr CGPoint kItemSheetCancel{160, 538};
inline constexpr CGPoint kShareSheetEmail{160, 318};
// The share dialog: its recipient field, and Cancel.
inline constexpr CGPoint kShareRecipientField{160, 168};
inline constexpr JourneyRegion kShareRecipientRegion{40, 152, 270, 32};
inline constexpr CGPoint kShareCancel{34, 42};
// The rename form.
inline constexpr CGPoint kRenameCancel{80, 161};
inline constexpr CGPoint kRenameConfirm{240, 161};
// An alert's buttons: one alone across its foot, or two side by side.
inline constexpr CGPoint kAlertSingleButton{160, 320};
inline constexpr CGPoint kAlertLeftButton{92, 320};
inline constexpr CGPoint kAlertRightButton{228, 320};
// The player: the Play button over the newest item's tile, and the player's controls.
inline constexpr CGPoint kRecentFirstTilePlay{110, 147};
inline constexpr CGPoint kPlayerBack{40, 50};
inline constexpr CGPoint kPlayerPlayPause{29, 535};
inline constexpr CGPoint kPlayerVolume{290, 535};
inline constexpr double kPlayerSliderLeft = 64;
inline constexpr double kPlayerSliderWidth = 192;
inline constexpr double kPlayerSliderY = 535;
inline constexpr CGPoint kPlayerVolumeThumb{310, 475};
inline constexpr JourneyRegion kPlayerVolumeTrack{8, 460, 312, 30};
inline constexpr JourneyRegion kPlayerElapsed{60, 502, 40, 20};
inline constexpr JourneyRegion kPlayerBottomBar{0, 503, 320, 65};
// Below the picture of a 4:3 video, which fills the width at the screen's middle: still while it plays.
inline constexpr JourneyRegion kPlayerBelowPicture{0, 410, 320, 158};
// The player's dark page.
inline bool showsPlayer(const UIRenderedPicture& picture) {
    return journey_picture::mean(picture, {0, 140, 320, 340}).brightness() < 40;
}
// The side menu: its entries, and the strip of the page beside it that closes it.
inline constexpr CGPoint kMenuRecent{60, 93};
inline constexpr CGPoint kMenuVideos{60, 137};
inline constexpr CGPoint kMenuCollections{60, 181};
inline constexpr CGPoint kMenuSettings{60, 313};
inline constexpr CGPoint kMenuSignIn{139, 421};
inline constexpr CGPoint kMenuClose{300, 42};

inline std::size_t recentItemTiles(const UIRenderedPicture& picture) {
    std::size_t count = 0;
    for (const auto& band : kRecentTitleBands)
        if (journey_picture::mean(picture, band).brightness() < 80) ++count;
    return count;
}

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
