#pragma once

// What the journeys know of the program's screens: where their controls are, in points, and how to
// tell a screen by its colours.

#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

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
inline constexpr CGPoint kSignInForgotPassword{160, 297};
// "Your cloud is ready": Continue.
inline constexpr CGPoint kAccountReadyContinue{160, 343};
// The tour: Next, and Start on its last page.
inline constexpr CGPoint kTourNext{260, 540};
inline constexpr CGPoint kTourStart{250, 540};
// A banner's panel, across the screen under the bars at its top.
inline constexpr JourneyRegion kBannerPanel{16, 86, 288, 50};
// The library's navigation bar: the menu button and the bar's colour.
inline constexpr CGPoint kMenuButton{26, 42};
inline constexpr JourneyRegion kNavigationBar{0, 22, 320, 40};

// The Recent screen: the newest item's large tile, then small tiles two to a row. The item tiles are
// dark under their title; the tiles of offers are blue.
inline constexpr JourneyRegion kRecentTitleBands[] = {
    {8, 225, 304, 50}, {8, 381, 148, 50}, {164, 381, 148, 50}, {8, 537, 148, 30}};
inline constexpr CGPoint kRecentFirstTile{160, 147};
inline constexpr JourneyRegion kRecentFirstTitle{12, 228, 200, 24};
// The newest tile's length, below its title ("0:03").
inline constexpr JourneyRegion kRecentFirstLength{12, 250, 30, 16};
// The "View your devices" tile of Recent with one video, under the video's large tile.
inline constexpr CGPoint kRecentDevicesTile{82, 488};
// The name row of the devices screen's first device.
inline constexpr JourneyRegion kDeviceListFirstDeviceRow{16, 289, 200, 24};
inline constexpr CGPoint kRecentFirstTileMore{298, 261};
// With one item, the first offer under its tile: "Sign up for the cloud".
inline constexpr CGPoint kRecentSignUpOffer{80, 333};
// The action sheet of an item's "..." button, and the share channels' sheet.
inline constexpr CGPoint kItemSheetPlay{160, 318};
inline constexpr CGPoint kItemSheetShare{160, 362};
inline constexpr CGPoint kItemSheetUpload{160, 406};
inline constexpr CGPoint kItemSheetRename{160, 450};
inline constexpr CGPoint kItemSheetDelete{160, 494};
inline constexpr CGPoint kItemSheetCancel{160, 538};
inline constexpr CGPoint kShareSheetEmail{160, 318};
inline constexpr CGPoint kShareSheetMessage{160, 362};
inline constexpr CGPoint kShareSheetFacebook{160, 406};
inline constexpr CGPoint kShareSheetTwitter{160, 450};
inline constexpr CGPoint kShareSheetCopyLink{160, 494};
// The share dialog: its recipient field, and Cancel.
inline constexpr CGPoint kShareRecipientField{160, 168};
inline constexpr JourneyRegion kShareRecipientRegion{40, 152, 270, 32};
inline constexpr CGPoint kShareCancel{34, 42};
inline constexpr CGPoint kShareSend{290, 42};
// The rename form.
inline constexpr CGPoint kRenameCancel{80, 161};
inline constexpr CGPoint kRenameConfirm{240, 161};
// An alert's buttons, across its foot: one alone, or two side by side.
inline constexpr double kAlertSingleButton = 160;
inline constexpr double kAlertLeftButton = 92;
inline constexpr double kAlertRightButton = 228;
// The player: the newest item's tile, which a tap plays (beside its Play button), and the player's controls.
inline constexpr CGPoint kRecentFirstTilePlay{230, 180};
// Turned to landscape, the newest item's large tile lies at the left, beside its Play button.
inline constexpr CGPoint kLandscapeFirstTilePlay{250, 130};
inline constexpr CGPoint kPlayerBack{40, 50};
inline constexpr CGPoint kPlayerPlayPause{29, 535};
inline constexpr CGPoint kPlayerVolume{290, 535};
inline constexpr double kPlayerSliderLeft = 64;
inline constexpr double kPlayerSliderWidth = 192;
inline constexpr double kPlayerSliderY = 535;
// The volume popover lies along the screen's right edge; its thumb at full volume stands clear of it.
inline constexpr CGPoint kPlayerVolumeThumb{303, 475};
inline constexpr JourneyRegion kPlayerVolumeRightEdge{314, 462, 6, 26};
inline constexpr JourneyRegion kPlayerVolumeTrack{8, 460, 312, 30};
inline constexpr JourneyRegion kPlayerElapsed{60, 502, 40, 20};
inline constexpr JourneyRegion kPlayerBottomBar{0, 503, 320, 65};
// The Cancel row of the item's sheet a long press on the picture opens.
inline constexpr JourneyRegion kPlayerSheetCancelRow{20, 524, 280, 28};
// Below the picture of a 4:3 video, which fills the width at the screen's middle: still while it plays.
inline constexpr JourneyRegion kPlayerBelowPicture{0, 410, 320, 158};
// The player's dark page, above and below the picture (which may show anything once it plays).
inline bool showsPlayer(const UIRenderedPicture& picture) {
    return journey_picture::mean(picture, {0, 100, 320, 40}).brightness() < 40 &&
           journey_picture::mean(picture, {0, 420, 320, 60}).brightness() < 40;
}
// Where a tap on the player's picture shows its controls, or hides them while they show.
inline constexpr CGPoint kPlayerPictureTap{160, 300};
// The play/pause button's icon: the left edge of its pause bars and of its play triangle alike, and its
// middle, dark between the bars and white inside the triangle; the volume button's speaker.
inline constexpr JourneyRegion kPlayerPlayPauseEdge{22.5, 528, 1, 15};
inline constexpr JourneyRegion kPlayerPlayPauseMiddle{28, 532, 2, 6};
inline constexpr JourneyRegion kPlayerVolumeSpeaker{281, 533, 8, 5};
// The volume popover's grey panel over the dark page, above its track.
inline constexpr JourneyRegion kPlayerVolumePopover{20, 454, 200, 6};
// The player's controls at their place (they slide away downwards some seconds after the last touch): the
// play/pause and volume buttons both drawn. A button held down dims, so both gone means the bars are gone.
inline bool showsPlayerControls(const UIRenderedPicture& picture) {
    return journey_picture::mean(picture, kPlayerPlayPauseEdge).brightness() > 150 &&
           journey_picture::mean(picture, kPlayerVolumeSpeaker).brightness() > 150;
}
inline bool playerControlsGone(const UIRenderedPicture& picture) {
    return journey_picture::mean(picture, kPlayerPlayPauseEdge).brightness() < 100 &&
           journey_picture::mean(picture, kPlayerVolumeSpeaker).brightness() < 100;
}
// The play/pause button shows the pause bars (the video plays) or the play triangle (it is paused).
inline bool showsPauseButton(const UIRenderedPicture& picture) {
    return showsPlayerControls(picture) && journey_picture::mean(picture, kPlayerPlayPauseMiddle).brightness() < 100;
}
inline bool showsPlayButton(const UIRenderedPicture& picture) {
    return showsPlayerControls(picture) && journey_picture::mean(picture, kPlayerPlayPauseMiddle).brightness() > 150;
}
inline bool showsVolumePopover(const UIRenderedPicture& picture) {
    return journey_picture::mean(picture, kPlayerVolumePopover).brightness() > 35;
}
// On the player's dark page, a tip banner: its grey panel with white text.
inline bool showsTipBanner(const UIRenderedPicture& picture) {
    return journey_picture::detail(picture, kBannerPanel) > 0.04 && journey_picture::mean(picture, kBannerPanel).brightness() > 40;
}
// A knob of the seek slider centred near the x given: its white ring stands out on the track.
inline bool showsSeekKnobAt(const UIRenderedPicture& picture, double x) {
    std::size_t white = 0, all = 0;
    for (double px = x - 9; px <= x + 9; px += 0.5)
        for (double py = kPlayerSliderY - 9; py <= kPlayerSliderY + 9; py += 0.5, ++all)
            if (journey_picture::mean(picture, {px, py, 0.5, 0.5}).brightness() > 220) ++white;
    return white > all / 8;
}
// Settings: its pages' rows, Done, and where a pushed page's Back button sits.
inline constexpr CGPoint kSettingsPrivacy{160, 105};
inline constexpr CGPoint kSettingsNetwork{160, 149};
inline constexpr CGPoint kSettingsVideoQuality{160, 193};
inline constexpr CGPoint kSettingsAbout{160, 237};
inline constexpr CGPoint kSettingsDone{290, 42};
inline constexpr CGPoint kNavigationBack{30, 42};
inline constexpr CGPoint kNetworkTransferInBackground{279, 250};
inline constexpr CGPoint kVideoQualityHD{160, 211};
// The cloud's sign-in form, opened from the side menu.
inline constexpr CGPoint kCloudSignInEmail{160, 108};
inline constexpr CGPoint kCloudSignInPassword{160, 158};
inline constexpr CGPoint kCloudSignInButton{160, 216};
inline constexpr CGPoint kCloudSignInCancel{34, 42};
// The cloud's sign-in form: its light page under the bar, and its blue Sign In button.
inline bool showsCloudSignIn(const UIRenderedPicture& picture) {
    const auto button = journey_picture::mean(picture, {40, 206, 240, 20});
    return journey_picture::mean(picture, {0, 66, 320, 20}).brightness() > 220 && button.b > button.r + 80;
}
// The title band of the newest item's tile, where a long press opens its action sheet.
inline constexpr CGPoint kRecentFirstTileBand{100, 250};
// The action sheet of a signed-in person's item: rows of 44 points up from Cancel.
inline constexpr CGPoint kSignedInSheetPlay{160, 274};
inline constexpr CGPoint kSignedInSheetShare{160, 318};
inline constexpr CGPoint kSignedInSheetUpload{160, 362};
inline constexpr CGPoint kSignedInSheetAddToCollection{160, 406};
// The sheet of a video both on the phone and in the cloud, one row shorter: Play on top.
inline constexpr CGPoint kDownloadedSheetPlay{160, 318};

// The form that adds to a new collection: its name field has the focus; Add.
inline constexpr CGPoint kAddToCollectionAdd{276, 51};
// The Collections tab and a collection's page: the first tile, its title band and its item's "..." button;
// the choices of Remove inside a collection.
inline constexpr CGPoint kCollectionsFirstTile{80, 140};
inline constexpr JourneyRegion kCollectionsFirstTitleBand{8, 166, 148, 50};
inline constexpr CGPoint kCollectionItemMore{142, 201};
inline constexpr CGPoint kRemoveFromCollection{160, 276};
// Selection: a long press on the newest item's tile beside its Play button selects it; the selection
// bar slides in along the bottom.
inline constexpr CGPoint kRecentFirstTileBeside{270, 150};
inline constexpr JourneyRegion kSelectionBar{0, 524, 320, 44};
inline constexpr CGPoint kSelectionBarDelete{294, 546};
// The top bar's Cancel, which ends selection mode.
inline constexpr CGPoint kSelectionBarCancel{278, 42};
// The library's display options (the button at the bar's right), and their "Upload / Download" under
// "Select to"; the selection bar's Upload then.
inline constexpr CGPoint kDisplayOptions{294, 42};
inline constexpr CGPoint kDisplayOptionsSelectToUpload{190, 91};
inline constexpr CGPoint kSelectionBarUpload{110, 546};
// The side menu: its entries, and the strip of the page beside it that closes it.
inline constexpr CGPoint kMenuRecent{60, 93};
inline constexpr CGPoint kMenuVideos{60, 137};
inline constexpr CGPoint kMenuCollections{60, 181};
inline constexpr CGPoint kMenuWeb{60, 225};
inline constexpr CGPoint kMenuSettings{60, 313};
inline constexpr CGPoint kMenuSignIn{139, 421};
// Signed in, the side menu's account row, and the Sign Out of the account page it opens.
inline constexpr CGPoint kMenuAccount{200, 494};
inline constexpr CGPoint kAccountSignOut{160, 206};
inline constexpr CGPoint kMenuFreeSpace{76, 546};
inline constexpr JourneyRegion kMenuSearchField{20, 34, 180, 16};
inline constexpr CGPoint kMenuClose{300, 42};

// The cast button left of the action button in the Recent screen's navigation bar; the chooser below
// it: its "Play on" header, the row of this device and the receiver's row; a place beside the chooser.
inline constexpr JourneyRegion kCastButton{234, 30, 32, 26};
inline constexpr CGPoint kCastButtonCentre{249, 43};
inline constexpr JourneyRegion kChooserHeader{80, 88, 180, 30};
inline constexpr CGPoint kChooserThisDevice{160, 147};
inline constexpr CGPoint kChooserReceiver{160, 191};
inline constexpr JourneyRegion kChooserReceiverRow{36, 178, 80, 26};
inline constexpr CGPoint kBesideChooser{160, 520};
// The player's cast button, left of its "..." button, and its chooser's rows below the top bar.
inline constexpr CGPoint kPlayerCastButton{250, 50};
inline constexpr JourneyRegion kChooserRows{0, 80, 320, 135};
// While a cast runs, the player's chooser shows the cast and its Disconnect button.
inline constexpr CGPoint kPlayerChooserDisconnect{240, 243};

inline bool showsCastButton(const UIRenderedPicture& picture) { return journey_picture::detail(picture, kCastButton) > 0.02; }
inline bool showsChooser(const UIRenderedPicture& picture) {
    return journey_picture::mean(picture, kChooserHeader).brightness() > 200 && journey_picture::detail(picture, kChooserHeader) > 0.02;
}
// A row on the chooser's white ground, with its icon and name.
inline bool listsReceiver(const UIRenderedPicture& picture) {
    return journey_picture::mean(picture, kChooserReceiverRow).brightness() > 200 && journey_picture::detail(picture, kChooserReceiverRow) > 0.02;
}

// The middle of a row of the item's action sheet shown (0: its first, under the title), whose rows depend
// on the item: the sheet's light panel rises from the foot of the dimmed screen, its title 62 points high
// and its rows 44.
inline CGPoint itemSheetRow(const UIRenderedPicture& picture, int row) {
    double top = kJourneyScreenHeight;
    for (double y = 100; y < kJourneyScreenHeight; ++y) {
        if (journey_picture::mean(picture, {100, y, 120, 1}).brightness() > 235) {
            top = y;
            break;
        }
    }
    return {160, top + 62 + 22 + 44.0 * row};
}

inline std::size_t recentItemTiles(const UIRenderedPicture& picture) {
    std::size_t count = 0;
    for (const auto& band : kRecentTitleBands)
        if (journey_picture::mean(picture, band).brightness() < 80) ++count;
    return count;
}

// The side menu, open over the page.
inline bool showsSideMenu(const UIRenderedPicture& picture) {
    return journey_picture::mean(picture, {0, 130, 250, 160}).brightness() < 60;
}

// An alert in the middle of the dimmed screen: the white margin of its box beside its centred text, and
// the dimmed screen to either side.
inline bool showsAlert(const UIRenderedPicture& picture) {
    return journey_picture::mean(picture, {28, 250, 20, 50}).brightness() > 230 &&
           journey_picture::mean(picture, {0, 250, 20, 50}).brightness() < 200 &&
           journey_picture::mean(picture, {300, 250, 20, 50}).brightness() < 200;
}

// Turned to landscape, an alert upright: its light box, 270 points wide, across the turned screen's middle
// (the margin inside its left edge, beside its centred text), dimmed beside it.
inline bool showsUprightAlert(const UIRenderedPicture& picture) {
    const double middle = kJourneyScreenWidth / 2;
    return journey_picture::mean(picture, {kJourneyScreenHeight / 2 - 132, middle - 10, 12, 20}).brightness() > 230 &&
           journey_picture::mean(picture, {20, middle - 10, 60, 20}).brightness() < 200;
}

// The middle of the row of buttons of the alert shown: 22 points above the foot of its box, which
// grows with its message.
inline double alertButtonRow(const UIRenderedPicture& picture) {
    for (double y = 284; y < kJourneyScreenHeight; ++y)
        if (journey_picture::mean(picture, {30, y, 4, 1}).brightness() < 200) return y - 22;
    return 320;
}

// The first run's dark blue.
inline bool showsFirstRunBackground(const UIRenderedPicture& picture) {
    const auto colour = journey_picture::mean(picture, {0, 420, 320, 40});
    return colour.b > colour.r + 10 && colour.brightness() < 60;
}
// A page of the tour: its lower half in the tour's bright blue.
inline bool showsTour(const UIRenderedPicture& picture) {
    const auto colour = journey_picture::mean(picture, {0, 400, 320, 80});
    return colour.b > 140 && colour.r < 40;
}
// A library screen: the grey navigation bar over a light page.
inline bool showsLibraryScreen(const UIRenderedPicture& picture) {
    const auto bar = journey_picture::mean(picture, kNavigationBar);
    return std::abs(bar.r - bar.b) < 8 && bar.brightness() > 70 && bar.brightness() < 120;
}

// An item's action sheet: its light panel at the foot of the screen, dimmed beside it. A banner (which lies
// over the top of the page and dims nothing) is not one.
inline bool showsItemSheet(const UIRenderedPicture& picture) {
    return journey_picture::mean(picture, {0, 500, 12, 50}).brightness() < 200 &&
           journey_picture::mean(picture, {24, 524, 60, 28}).brightness() > 235;
}
// Opens the sheet of the item under the point (the newest item's title band) with a long press held until
// the sheet shows, and waits until it is at rest. A press the sheet did not follow (the program took it for
// something else) is made again while the library still shows. True once the sheet is at rest.
inline bool journeyOpenItemSheet(JourneyApp& app, CGPoint point = kRecentFirstTileBand) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        app.press(point);
        app.pictureHoldsWithin(showsItemSheet, std::chrono::seconds(10));
        app.release();
        if (!app.waitForStill()) return false;
        const UIRenderedPicture now = app.picture();
        if (showsItemSheet(now)) return true;
        if (!showsLibraryScreen(now)) break;
    }
    app.capture("no-item-sheet");
    ADD_FAILURE() << "a long press opened no item's sheet";
    return false;
}

// Taps the newest tile to play it; true once the Recent screen gave way. A press a tile takes veils it
// (a quarter darker) until the release: the press is held until the veil shows, or a short time at most (a
// held press becomes a long press). A tap whose veil showed was taken, and the player is awaited as long
// as any work, never tapped for again (a slow player would take a second tap as its own). A tap with no
// veil may have fallen on a grid being laid out anew (after an import the grid reloads once more): when
// Recent still shows some seconds later, the tile is tapped again, as a person would.
inline bool journeyTapPlay(JourneyApp& app, CGPoint tile = kRecentFirstTilePlay) {
    const JourneyRegion around{tile.x - 40, tile.y - 25, 80, 50};
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double before = journey_picture::mean(app.picture(), around).brightness();
        app.press(tile);
        const bool veiled = app.pictureHoldsWithin([&](const UIRenderedPicture& picture) {
            return journey_picture::mean(picture, around).brightness() < before * 0.9;
        }, std::chrono::milliseconds(300));
        app.release();
        const auto gaveWay = [](const UIRenderedPicture& picture) { return !showsLibraryScreen(picture); };
        if (veiled) return app.waitForPicture("the player after a tap its tile took", gaveWay);
        if (app.pictureHoldsWithin(gaveWay, std::chrono::seconds(6))) return true;
    }
    return false;
}

// Shows the player's controls as a person does: a tap on the picture while they are hidden, never while
// they show (a tap then hides them). Before each tap the controls are left to come to rest (they may be on
// their way in or out); when a tap leaves them hidden (it fell while they slid away, or joined an earlier
// tap into a double tap) the picture is tapped again. True once they show.
inline bool journeyShowPlayerControls(JourneyApp& app) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (showsPlayerControls(app.picture())) return true;
        if (!app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kPlayerBottomBar)) return false;
        const UIRenderedPicture now = app.picture();
        if (showsPlayerControls(now)) return true;
        // The pinch tip a first tap shows lies over the player's dark top for some seconds.
        if (!showsPlayer(now) && !showsTipBanner(now)) break;
        app.tap(kPlayerPictureTap);
        if (app.pictureHoldsWithin(showsPlayerControls, std::chrono::seconds(5))) return true;
    }
    app.capture("no-controls");
    ADD_FAILURE() << "the player's controls did not show for taps on the picture";
    return false;
}

// The player just opened shows its controls while the video loads and hides them once it plays; then a
// tap on the picture shows them. True once they show over the playing video.
inline bool journeyShowControlsOverThePlayingVideo(JourneyApp& app) {
    return app.waitForPicture("the controls to hide as the video plays", playerControlsGone) && journeyShowPlayerControls(app);
}

// Presses a point of the player's bars (the seek slider) and holds it until the picture shows the press
// taken; when the bars are seen gone first, the press came too late: it is let go (which shows them) and
// made again on the bars shown. True while held.
inline bool journeyPressOnPlayerBars(JourneyApp& app, CGPoint point, const std::string& what,
                                     const std::function<bool(const UIRenderedPicture&)>& taken) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!journeyShowPlayerControls(app)) return false;
        app.press(point);
        bool gone = false;
        if (app.pictureHoldsWithin([&](const UIRenderedPicture& picture) {
                if (taken(picture)) return true;
                gone = playerControlsGone(picture);
                return gone;
            }, std::chrono::seconds(20)) && !gone)
            return true;
        app.release();
        if (!gone) break;
    }
    app.capture("timed-out");
    ADD_FAILURE() << "the player's bars took no press while they showed: waiting for " << what;
    return false;
}

// Taps a control on the player's bars and waits until the picture shows what it does, as a person does
// who sees the bars hide meanwhile (they hide some seconds after the last touch, and on a loaded machine a
// tap can reach the program that much after the look that saw them): the bars are shown, and the control
// tapped. When the bars are seen gone after the tap before its effect shows, the tap came too late (it only
// showed the bars again, or fell while they slid away): the bars are shown again and, the effect still not
// there on them, the control is tapped again. A tap the shown bars took is not repeated, so a second tap
// never undoes the first; a control that takes no tap while its bars show fails the journey.
inline bool journeyTapPlayerControl(JourneyApp& app, CGPoint control, const std::string& what,
                                    const std::function<bool(const UIRenderedPicture&)>& done,
                                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Once the bars were seen gone, what the tap did is let come to rest before it is looked for.
        if (attempt > 0 && !app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kPlayerBottomBar)) return false;
        if (attempt > 0 && done(app.picture())) return true;
        if (!journeyShowPlayerControls(app)) return false;
        if (done(app.picture())) return true;
        app.tap(control);
        bool gone = false;
        app.pictureHoldsWithin([&](const UIRenderedPicture& picture) {
            if (done(picture)) return true;
            gone = playerControlsGone(picture);
            return gone;
        }, limit);
        if (!gone) break;
    }
    const UIRenderedPicture last = app.picture();
    if (done(last)) return true;
    app.capture("timed-out");
    ADD_FAILURE() << "the player's control took no tap while its bars showed: waiting for " << what;
    return false;
}

// From the share sheet: the e-mail share's dialog, filled with the address as its one recipient, and sent.
inline void journeyShareByEmailTo(JourneyApp& app, const std::string& address) {
    ASSERT_TRUE(app.tapAndSettle(kShareSheetEmail, "share-dialog"));
    app.tap(kShareRecipientField);
    // The comma makes the typed address a recipient, which lets Share go.
    app.type(address + ",");
    ASSERT_TRUE(app.waitForStill());
    app.capture("recipient");
    app.tap(kShareSend);
}

}  // namespace journey_screens
