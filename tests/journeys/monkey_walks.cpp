#include "tests/journeys/monkey_walks.h"

#include <chrono>
#include <cstddef>
#include <functional>

#include "tests/journeys/journey_network_peers.h"
#include "tests/journeys/journey_screens.h"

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

// Signed out, the side menu's foot holds the blue Sign In button.
bool menuOffersSignIn(const UIRenderedPicture& picture) {
    const auto button = journey_picture::mean(picture, {40, 412, 200, 18});
    return button.b > button.r + 80;
}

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

// Ends the cast from a chooser, as a person takes the video back: the player's (its Disconnect) while the
// player shows, else the library's (this device); the player is left, and the run goes on here.
WalkOutcome takeBack(World& world, std::string& steps) {
    JourneyApp& app = world.app;
    const bool inPlayer = app.pictureHoldsWithin(showsPlayer, 2s);
    if (!inPlayer && !startsHere(app.picture())) return WalkOutcome::NotNow;
    if (inPlayer ? !showPlayerControls(app) || !openChooser(app, kPlayerCastButton) : !toRecent(app, steps) || !openChooser(app, kCastButtonCentre)) {
        steps += "no chooser to end the cast";
        return WalkOutcome::Failed;
    }
    const std::size_t casting = world.receiver.receivedOfType("DISCONNECT_INTENT").size();
    app.tap(inPlayer ? kPlayerChooserDisconnect : kChooserThisDevice);
    if (!app.pictureHoldsWithin([&](const UIRenderedPicture&) { return world.receiver.receivedOfType("DISCONNECT_INTENT").size() > casting; }, 10s)) {
        steps += "the chooser did not end the cast within 10 s";
        return WalkOutcome::Failed;
    }
    // Taken back, the video may play on here, its picture moving; a Back that fell while the bars moved is
    // tapped again.
    const auto left = [](const UIRenderedPicture& picture) { return !showsPlayer(picture); };
    for (int attempt = 0; attempt < 2 && app.pictureHoldsWithin(showsPlayer, 2s); ++attempt) {
        if (showPlayerControls(app)) app.tap(kPlayerBack);
        app.pictureHoldsWithin(left, 5s);
    }
    if (!app.pictureHoldsWithin(left, 1s)) {
        steps += "the cast ended, but the player's Back did not leave it";
        return WalkOutcome::Failed;
    }
    steps += "the cast ended";
    return WalkOutcome::Done;
}

WalkOutcome cast(World& world, std::string& steps) {
    JourneyApp& app = world.app;
    if (!toRecent(app, steps)) return WalkOutcome::NotNow;
    if (!openChooser(app, kCastButtonCentre)) {
        steps += "the cast button opened no chooser";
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
    if (walk == Walk::TakeBackCast) return takeBack(world, steps);
    const UIRenderedPicture now = world.app.picture();
    if (!startsHere(now)) return WalkOutcome::NotNow;
    // A person turns the phone upright first.
    if (now.width > now.height) {
        world.app.resizeWindow(kJourneyScreenWidth, kJourneyScreenHeight);
        if (!restsOn(world.app, startsHere, 3s)) return WalkOutcome::NotNow;
    }
    switch (walk) {
    case Walk::SignInAgain: return signInAgain(world, steps);
    case Walk::ShareOnTwitter: return shareOnTwitter(world, steps);
    case Walk::Cast: return cast(world, steps);
    case Walk::TakeBackCast: break;
    }
    return WalkOutcome::NotNow;
}

}  // namespace monkey
