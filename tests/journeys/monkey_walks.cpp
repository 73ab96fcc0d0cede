#include "tests/journeys/monkey_walks.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "tests/journeys/journey_network_peers.h"
#include "tests/journeys/journey_screens.h"
#include "tests/journeys/monkey_inputs.h"

namespace monkey {

namespace {

using namespace std::chrono_literals;
using namespace journey_screens;
using journey_network_peers::PhoneOnTheNetwork;

// Waits until the picture holds still and shows what is asked, as a person waits for a slide to end before
// the next tap; false when it does not within the limit.
bool restsOn(JourneyApp& app, const std::function<bool(const UIRenderedPicture&)>& shown, std::chrono::milliseconds limit) {
    UIRenderedPicture last;
    return app.pictureHoldsWithin([&](const UIRenderedPicture& now) {
        const bool still = !last.rgba.empty() && journey_picture::differingFraction(last, now) == 0;
        last = now;
        return still && shown(now);
    }, limit);
}

// Something else than the picture given shows, at rest.
bool restsOnAnother(JourneyApp& app, const UIRenderedPicture& before, std::chrono::milliseconds limit) {
    return restsOn(app, [&](const UIRenderedPicture& now) { return journey_picture::differingFraction(before, now) > 0.02; }, limit);
}

// The side menu, told from a page whose tiles are dark by its light search field at the top.
bool showsMenu(const UIRenderedPicture& picture) {
    return showsSideMenu(picture) && journey_picture::mean(picture, kMenuSearchField).brightness() > 200;
}

bool showsLibraryAlone(const UIRenderedPicture& picture) { return showsLibraryScreen(picture) && !showsSideMenu(picture); }

// A library screen with nothing over it, or the side menu.
bool startsHere(const UIRenderedPicture& now) {
    return showsMenu(now) || (showsLibraryAlone(now) && !showsAlert(now) && !showsItemSheet(now));
}

// A blue button within the region (the menu's Sign In, the chooser panel's Show and Disconnect).
bool showsBlueButton(const UIRenderedPicture& picture, JourneyRegion button) {
    const auto colour = journey_picture::mean(picture, button);
    return colour.b > colour.r + 80;
}

// Signed out, the side menu's foot holds the blue Sign In button.
bool menuOffersSignIn(const UIRenderedPicture& picture) { return showsBlueButton(picture, {40, 412, 200, 18}); }

// The side menu's Recent, above where a banner's panel lies over the menu's top rows.
constexpr CGPoint kMenuRecentAboveBanner{60, 77};

bool openMenu(JourneyApp& app, std::string& steps) {
    if (showsMenu(app.picture())) return true;
    app.tap(kMenuButton);
    if (restsOn(app, showsMenu, 3s)) return true;
    steps += "the menu did not open";
    return false;
}

// Through the side menu to Recent.
bool toRecent(JourneyApp& app, std::string& steps) {
    if (!openMenu(app, steps)) return false;
    app.tap(kMenuRecentAboveBanner);
    if (restsOn(app, showsLibraryAlone, 5s)) return true;
    steps += "the menu's Recent showed no library";
    return false;
}

// Replaces what the field holds with the text.
void fill(JourneyApp& app, CGPoint field, const std::string& text) {
    app.tap(field);
    app.key("a", "Control_L");
    app.key("BackSpace");
    app.type(text);
}

// The player's controls, shown by a tap on the picture when they are hidden.
bool showPlayerControls(JourneyApp& app) {
    if (app.pictureHoldsWithin(showsPlayerControls, 1s)) return true;
    app.tap(kPlayerPictureTap);
    return app.pictureHoldsWithin(showsPlayerControls, 5s);
}

WalkOutcome signInAgain(World& world, std::string& steps) {
    JourneyApp& app = world.app;
    if (!openMenu(app, steps)) return WalkOutcome::NotNow;
    if (!menuOffersSignIn(app.picture())) {
        steps += "signed in still";
        app.tap(kMenuClose);
        world.signedInAgain();
        return WalkOutcome::NotNeeded;
    }
    app.tap(kMenuSignIn);
    if (!restsOn(app, showsCloudSignIn, 5s)) {
        steps += "the menu's Sign In opened no form";
        return WalkOutcome::Failed;
    }
    fill(app, kCloudSignInEmail, PhoneOnTheNetwork::kUser);
    fill(app, kCloudSignInPassword, "secret");
    app.tap(kCloudSignInButton);
    if (!restsOn(app, showsLibraryAlone, 20s)) {
        steps += "the cloud's form did not give way to the library within 20 s";
        return WalkOutcome::Failed;
    }
    steps += "signed in as " + std::string(PhoneOnTheNetwork::kUser);
    world.signedInAgain();
    return WalkOutcome::Done;
}

WalkOutcome shareOnTwitter(World& world, std::string& steps) {
    JourneyApp& app = world.app;
    if (!toRecent(app, steps)) return WalkOutcome::NotNow;
    // A press the grid did not follow (it was laid out anew meanwhile) is made again.
    for (int attempt = 0; attempt < 2 && !showsItemSheet(app.picture()); ++attempt) {
        app.press(kRecentFirstTileBand);
        app.pictureHoldsWithin(showsItemSheet, 3s);
        app.release();
        restsOn(app, [](const UIRenderedPicture&) { return true; }, 3s);
    }
    if (!restsOn(app, showsItemSheet, 5s)) {
        steps += "a long press on the newest tile opened no sheet";
        return WalkOutcome::Failed;
    }
    const UIRenderedPicture sheet = app.picture();
    app.tap(itemSheetRow(sheet, 1));
    if (!restsOnAnother(app, sheet, 5s) || !showsItemSheet(app.picture())) {
        steps += showsAlert(app.picture()) ? "Share answered with an alert" : "Share opened no channels";
        return WalkOutcome::Failed;
    }
    const UIRenderedPicture channels = app.picture();
    app.tap(kShareSheetTwitter);
    if (!restsOnAnother(app, channels, 10s) || showsAlert(app.picture())) {
        steps += showsAlert(app.picture()) ? "Twitter answered with an alert" : "Twitter opened no dialog";
        return WalkOutcome::Failed;
    }
    const std::size_t before = world.social.twitter.requestCount();
    app.tap(kShareSend);
    const auto posted = [&] { return world.social.twitter.requestCount() > before; };
    app.pictureHoldsWithin([&](const UIRenderedPicture& picture) { return posted() || showsAlert(picture); }, 20s);
    if (!posted()) {
        steps += showsAlert(app.picture()) ? "Send answered with an alert" : "Send posted nothing to Twitter within 20 s";
        return WalkOutcome::Failed;
    }
    steps += "posted to Twitter";
    return WalkOutcome::Done;
}

// Recent's newest video's Play button, and the middles of the two tiles below it.
constexpr CGPoint kRecentNewestTiles[] = {kRecentFirstTilePlay, {82, 360}, {238, 360}};

// The chooser of the cast button given open at rest; false when it does not open.
bool openChooser(JourneyApp& app, CGPoint button) {
    app.tap(button);
    return restsOn(app, showsChooser, 5s);
}

// While a video is cast, every chooser (the library's as well as the player's) shows the cast's panel with
// its Show and Disconnect buttons instead of the list of this device and the receivers.
bool showsCastPanel(const UIRenderedPicture& picture) {
    return showsBlueButton(picture, {60, 236, 80, 12}) && showsBlueButton(picture, {200, 236, 80, 12}) &&
           journey_picture::mean(picture, {168, 236, 6, 12}).brightness() > 230;
}

// The player's dark page, told from a library page of dark tiles by the library's grey bar.
bool showsThePlayer(const UIRenderedPicture& picture) { return showsPlayer(picture) && !showsLibraryScreen(picture); }

// Ends the cast from a chooser, as a person takes the video back: the player's while the player shows,
// else that of the library screen shown (of Recent, from the side menu); in it the panel's Disconnect
// while a video is cast, else this device's row. The player is left, and the run goes on here.
WalkOutcome takeBack(World& world, std::string& steps) {
    JourneyApp& app = world.app;
    const bool inPlayer = app.pictureHoldsWithin(showsThePlayer, 2s);
    if (!inPlayer && !startsHere(app.picture())) {
        steps += "no player, library screen or side menu to start from (the screen " + screenOf(app.picture()) + ")";
        return WalkOutcome::NotNow;
    }
    const bool opened = inPlayer ? showPlayerControls(app) && openChooser(app, kPlayerCastButton)
                                 : (!showsMenu(app.picture()) || toRecent(app, steps)) && openChooser(app, kCastButtonCentre);
    if (!opened) {
        steps += std::string(steps.empty() ? "" : "; ") + "no chooser to end the cast (" + (inPlayer ? "the player's" : "the library's") +
                 ", the screen " + screenOf(app.picture()) + ")";
        return WalkOutcome::Failed;
    }
    const bool panel = showsCastPanel(app.picture());
    steps += std::string(inPlayer ? "the player's" : "the library's") + " chooser's " + (panel ? "Disconnect" : "this device") + "; ";
    const std::size_t casting = world.receiver.receivedOfType("DISCONNECT_INTENT").size();
    app.tap(panel ? kPlayerChooserDisconnect : kChooserThisDevice);
    if (!app.pictureHoldsWithin([&](const UIRenderedPicture&) { return world.receiver.receivedOfType("DISCONNECT_INTENT").size() > casting; }, 10s)) {
        steps += "the chooser did not end the cast within 10 s (the screen " + screenOf(app.picture()) + ")";
        return WalkOutcome::Failed;
    }
    steps += "the cast ended";
    // The chooser closes once the program has taken the cast back (on a loaded machine some seconds after
    // the receiver heard of it); until then it lies over the player.
    const auto ended = JourneyApp::Clock::now();
    if (!app.pictureHoldsWithin([](const UIRenderedPicture& picture) { return !showsChooser(picture); }, 10s)) {
        steps += ", but the chooser stayed open for 10 s";
        return WalkOutcome::Failed;
    }
    steps += ", the chooser closed " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(JourneyApp::Clock::now() - ended).count()) +
             " ms later";
    if (!inPlayer) return WalkOutcome::Done;
    // Taken back, the video plays on here: the player shows its bars while the video loads and slides them
    // away once it plays, and a tap that falls during the slide is lost. Back is tapped once they are gone
    // (or some seconds later, when the video does not play), on the bars shown again; a Back that fell while
    // the bars moved all the same is tapped again.
    if (!app.pictureHoldsWithin(playerControlsGone, 10s)) steps += "; the player's bars stayed for 10 s";
    const auto left = [](const UIRenderedPicture& picture) { return !showsThePlayer(picture); };
    int attempt = 0;
    for (; attempt < 2 && app.pictureHoldsWithin(showsThePlayer, 2s); ++attempt) {
        if (!showPlayerControls(app)) {
            steps += "; the player's bars did not show for a tap on its picture (the screen " + screenOf(app.picture()) + ")";
            continue;
        }
        const std::string before = screenOf(app.picture());
        app.tap(kPlayerBack);
        steps += app.pictureHoldsWithin(left, 5s) ? "; Back tapped, the player left"
                                                  : "; Back tapped on " + before + ", the player still shows 5 s later";
    }
    if (attempt == 0) steps += "; the player gave way by itself to the screen " + screenOf(app.picture());
    if (!app.pictureHoldsWithin(left, 1s)) {
        steps += "; the player's Back did not leave it (the screen " + screenOf(app.picture()) + ")";
        return WalkOutcome::Failed;
    }
    return WalkOutcome::Done;
}

WalkOutcome cast(World& world, std::string& steps) {
    JourneyApp& app = world.app;
    if (!toRecent(app, steps)) return WalkOutcome::NotNow;
    // The button shows once the program has found the receiver (after a relaunch, or once the receiver is
    // back on the network, its next scan).
    if (!app.pictureHoldsWithin(showsCastButton, 30s)) {
        steps += "no cast button showed within 30 s";
        return WalkOutcome::Failed;
    }
    if (!openChooser(app, kCastButtonCentre)) {
        steps += "the cast button opened no chooser (the screen " + screenOf(app.picture()) + ")";
        return WalkOutcome::Failed;
    }
    if (!listsReceiver(app.picture())) {
        steps += "the chooser lists no receiver";
        app.tap(kBesideChooser);
        return WalkOutcome::Failed;
    }
    app.tap(kChooserReceiver);
    restsOn(app, showsLibraryAlone, 5s);
    // The newest videos in turn until the receiver loads one: one it cannot play is answered with an alert
    // (Cancel), as a person then tries another.
    const std::size_t before = world.receiver.receivedOfType("LOAD").size();
    const auto loaded = [&] { return world.receiver.receivedOfType("LOAD").size() > before; };
    for (const CGPoint tile : kRecentNewestTiles) {
        app.tap(tile);
        app.pictureHoldsWithin([&](const UIRenderedPicture& picture) { return loaded() || showsAlert(picture); }, 15s);
        if (loaded()) break;
        const UIRenderedPicture now = app.picture();
        if (!showsAlert(now)) break;
        steps += "an alert answered; ";
        app.tap({kAlertLeftButton, alertButtonRow(now)});
        if (!restsOn(app, showsLibraryAlone, 5s)) break;
    }
    if (!loaded()) {
        steps += "the receiver was told to load none of the newest videos";
        return WalkOutcome::Failed;
    }
    steps += "the receiver loads a video; ";
    return takeBack(world, steps);
}

}  // namespace

const char* describe(Walk walk) {
    switch (walk) {
    case Walk::SignInAgain: return "sign in again";
    case Walk::ShareOnTwitter: return "share on Twitter";
    case Walk::Cast: return "cast a video";
    case Walk::TakeBackCast: return "take the cast back";
    }
    return "?";
}

WalkOutcome takeWalk(World& world, Walk walk, std::string& steps) {
    const UIRenderedPicture now = world.app.picture();
    if (walk != Walk::TakeBackCast && !startsHere(now)) return WalkOutcome::NotNow;
    // A person turns the phone upright first (the player's and the library's controls lie elsewhere in
    // landscape).
    if (now.width > now.height) {
        world.app.resizeWindow(kJourneyScreenWidth, kJourneyScreenHeight);
        // A playing video's picture never rests: the take-back waits for the turn alone.
        const auto upright = [](const UIRenderedPicture& picture) { return picture.height > picture.width; };
        if (walk == Walk::TakeBackCast ? !world.app.pictureHoldsWithin(upright, 3s) : !restsOn(world.app, startsHere, 3s))
            return WalkOutcome::NotNow;
    }
    if (walk == Walk::TakeBackCast) return takeBack(world, steps);
    switch (walk) {
    case Walk::SignInAgain: return signInAgain(world, steps);
    case Walk::ShareOnTwitter: return shareOnTwitter(world, steps);
    case Walk::Cast: return cast(world, steps);
    case Walk::TakeBackCast: break;
    }
    return WalkOutcome::NotNow;
}

}  // namespace monkey
