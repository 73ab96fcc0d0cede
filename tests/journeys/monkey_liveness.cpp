#include "tests/journeys/monkey_liveness.h"

#include <filesystem>
#include <thread>

#include "tests/journeys/journey_screens.h"

namespace monkey {

namespace {

using namespace std::chrono_literals;
using namespace journey_screens;

// The newest item's large tile on Recent, above its title band, and the tiles below it.
constexpr JourneyRegion kRecentFirstArtwork{8, 70, 304, 150};
constexpr JourneyRegion kRecentBelowFirst{8, 285, 304, 283};
// The player's picture of a 4:3 video, at the middle of the screen.
constexpr JourneyRegion kPlayerPicture{0, 180, 320, 220};
// The first run's screens and the tour: no library behind them until a person has signed in or skipped.
bool showsFirstRun(const UIRenderedPicture& picture) { return showsFirstRunBackground(picture) || showsTour(picture); }
// The side menu, told from a page whose tiles are dark by its light search field at the top.
bool showsTheMenu(const UIRenderedPicture& picture) {
    return showsSideMenu(picture) && journey_picture::mean(picture, kMenuSearchField).brightness() > 200;
}

// Lets the picture come to rest (400 ms without a change), 5 s at most: a playing video never does.
void settle(JourneyApp& app) {
    UIRenderedPicture last = app.picture();
    auto since = JourneyApp::Clock::now();
    app.pictureHoldsWithin([&](const UIRenderedPicture& now) {
        if (journey_picture::differingFraction(last, now) > 0) last = now, since = JourneyApp::Clock::now();
        return JourneyApp::Clock::now() - since >= 400ms;
    }, 5s);
}

}  // namespace

bool LivenessProbe::reachRecent(std::string& steps) {
    for (int step = 0; step < 8; ++step) {
        UIRenderedPicture now = app_.picture();
        if (now.width > now.height) {
            steps += "turned upright; ";
            app_.resizeWindow(kJourneyScreenWidth, kJourneyScreenHeight);
        } else if (showsFirstRun(now)) {
            steps += "on the first run; ";
            return false;
        } else if (showsAlert(now)) {
            steps += "alert answered; ";
            app_.tap({kAlertLeftButton, alertButtonRow(now)});
        } else if (showsItemSheet(now)) {
            steps += "sheet cancelled; ";
            app_.tap(kItemSheetCancel);
        } else if (showsPlayer(now)) {
            steps += "player left; ";
            leavePlayer();
        } else if (showsTheMenu(now)) {
            steps += "the menu's Recent; ";
            app_.tap(kMenuRecent);
            settle(app_);
            if (showsLibraryScreen(app_.picture())) return true;
        } else if (showsLibraryScreen(now)) {
            steps += "the menu; ";
            app_.tap(kMenuButton);
        } else {
            steps += "back; ";
            app_.tap(kNavigationBack);
        }
        settle(app_);
    }
    return false;
}

void LivenessProbe::leavePlayer() {
    for (int attempt = 0; attempt < 2 && showsPlayer(app_.picture()); ++attempt) {
        if (!app_.pictureHoldsWithin(showsPlayerControls, 300ms)) app_.tap(kPlayerPictureTap);
        if (app_.pictureHoldsWithin(showsPlayerControls, 3s)) app_.tap(kPlayerBack);
        app_.pictureHoldsWithin([](const UIRenderedPicture& picture) { return !showsPlayer(picture); }, 5s);
    }
}

LivenessProbe::Outcome LivenessProbe::run() {
    Outcome outcome;
    if (!reachRecent(outcome.what)) {
        outcome.result = Result::NotReached;
        return outcome;
    }
    // A video copied to the phone, as a person's file sharing does: Recent shows it as its newest tile (dark
    // where the newest tile was bright, and bright where it was dark).
    const UIRenderedPicture before = app_.picture();
    const auto darkFirst = [](const UIRenderedPicture& picture) {
        return journey_picture::mean(picture, kRecentFirstArtwork).brightness() < 60;
    };
    const bool copyDark = !darkFirst(before);
    const std::string name = "probe-" + std::to_string(++copies_) + ".mp4";
    std::error_code error;
    std::filesystem::copy_file(world_.probeVideo(copyDark), world_.home.documents() + "/" + name, error);
    if (error) {
        // No fault of the program's (a full disk): the probe is tried again later.
        outcome.result = Result::NotReached;
        outcome.what += "the video " + name + " could not be copied to the phone: " + error.message() + "; ";
        std::filesystem::remove(world_.home.documents() + "/" + name, error);
        return outcome;
    }
    // Recent puts a video played a moment ago before the newest, and its display options may sort it by
    // title: the copy may show further down the grid, or below the screen.
    bool first = false;
    const bool shown = app_.pictureHoldsWithin([&](const UIRenderedPicture& picture) {
        if (!showsLibraryScreen(picture)) return false;
        first = darkFirst(picture) == copyDark;
        return first || journey_picture::differingFraction(before, picture, kRecentBelowFirst) > 0.05;
    }, kPartLimit);
    // The newest tile is the copy once it shows the copy's kind of picture (another change of it, such as
    // a relayout, is not the copy).
    if (shown) settle(app_);
    first = darkFirst(app_.picture()) == copyDark;
    if (!first) {
        outcome.result = Result::NotReached;
        outcome.what += "the video " + name + " was not seen as Recent's newest tile, and was not played; ";
        return outcome;
    }
    // It plays: the player opens and its picture moves. A tap the tile took veils it until the release; one
    // that fell while the grid was laid out anew after the import is made again, as a person would.
    const JourneyRegion aroundTheTap{kRecentFirstTilePlay.x - 40, kRecentFirstTilePlay.y - 25, 80, 50};
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        const double unveiled = journey_picture::mean(app_.picture(), aroundTheTap).brightness();
        app_.press(kRecentFirstTilePlay);
        const bool veiled = app_.pictureHoldsWithin([&](const UIRenderedPicture& picture) {
            return journey_picture::mean(picture, aroundTheTap).brightness() < unveiled * 0.9;
        }, 300ms);
        app_.release();
        opened = app_.pictureHoldsWithin(showsPlayer, veiled ? std::chrono::milliseconds(kPartLimit) : std::chrono::milliseconds(5000));
        if (veiled) break;
    }
    if (!opened) {
        outcome.result = Result::Unanswered;
        outcome.what += "the video " + name + " tapped on Recent did not open in the player";
        return outcome;
    }
    UIRenderedPicture last;
    int moves = 0;
    const bool plays = app_.pictureHoldsWithin([&](const UIRenderedPicture& picture) {
        if (!showsPlayer(picture)) return false;
        if (!last.rgba.empty() && journey_picture::differingFraction(last, picture, kPlayerPicture) > 0.01) ++moves;
        last = picture;
        std::this_thread::sleep_for(200ms);
        return moves >= 3;
    }, kPartLimit);
    if (!plays) {
        outcome.result = Result::Unanswered;
        outcome.what += "the video " + name + " opened but its picture did not move";
        return outcome;
    }
    leavePlayer();
    outcome.what += "the video " + name + " showed on Recent and played";
    return outcome;
}

}  // namespace monkey
