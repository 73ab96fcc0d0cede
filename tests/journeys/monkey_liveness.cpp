#include "tests/journeys/monkey_liveness.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_screens.h"
#include "tests/journeys/journey_web_videos.h"
#include "tests/support/loopback_web_video_service.h"

namespace monkey {

namespace {

using namespace std::chrono_literals;
using namespace journey_screens;

// The player's picture of a 4:3 video, at the middle of the screen.
constexpr JourneyRegion kPlayerPicture{0, 180, 320, 220};
using journey_web_videos::kMenuSearchBar;

// The Cancel beside the side menu's search field while it is edited.
constexpr CGPoint kSearchCancel{245, 42};
// The search's results: rows of 60 points under the bar, an item's artwork at the left of its row (a text
// row, such as the web search's state, has none). A banner's panel, which fades in over the rows for some
// seconds, covers at most one of an artwork's top and bottom strips.
constexpr double kFirstResultTop = 64;
constexpr double kResultHeight = 60;
JourneyRegion resultArtworkTop(int row) { return {8, kFirstResultTop + 6 + kResultHeight * row, 85, 12}; }
JourneyRegion resultArtworkBottom(int row) { return {8, kFirstResultTop + 42 + kResultHeight * row, 85, 12}; }
constexpr CGPoint kFirstResult{200, kFirstResultTop + 12};
// The side menu's Recent, above where a banner's panel lies.
constexpr CGPoint kMenuRecentAboveBanner{60, 78};
// The details sheet of a result: a tap on its tile plays the item; Done closes it. An item of another
// device offers its download under Share.
constexpr CGPoint kDetailsTile{160, 150};
constexpr CGPoint kDetailsDownload{160, 292};
constexpr CGPoint kDetailsDone{290, 42};
// The side menu of a signed-in person: the blue "Get Free Space" button above the account's Sign Out.
constexpr JourneyRegion kMenuFreeSpaceButton{24, 482, 100, 20};
// How many web results the service gives the probe's search.
constexpr int kWebResults = 3;

// The first run's screens and the tour: no library behind them until a person has signed in or skipped.
bool showsFirstRun(const UIRenderedPicture& picture) { return showsFirstRunBackground(picture) || showsTour(picture); }
// The side menu, told from a page whose tiles are dark by its light search field at the top.
bool showsTheMenu(const UIRenderedPicture& picture) {
    return showsSideMenu(picture) && journey_picture::mean(picture, kMenuSearchField).brightness() > 200;
}
bool signedIn(const UIRenderedPicture& picture) {
    const auto button = journey_picture::mean(picture, kMenuFreeSpaceButton);
    return button.b > button.r + 80;
}
// The navigation bar under the status bar.
constexpr JourneyRegion kBar{0, 24, 320, 36};
// The rename form: a white page from top to foot, its Cancel under the field.
bool showsRenameForm(const UIRenderedPicture& picture) {
    return journey_picture::mean(picture, kBar).brightness() > 252 && journey_picture::mean(picture, {0, 400, 320, 100}).brightness() > 252;
}
// Selection mode: the blue bar whose Cancel ends it.
bool showsSelectionMode(const UIRenderedPicture& picture) {
    const auto bar = journey_picture::mean(picture, kBar);
    return bar.b > bar.r + 100 && bar.brightness() > 100;
}
// The search's results page: the dark bar of the search field (beside its Cancel) over the white list.
bool showsSearchResults(const UIRenderedPicture& picture) {
    return journey_picture::mean(picture, {290, 24, 30, 36}).brightness() < 70 &&
           journey_picture::mean(picture, {0, 440, 320, 120}).brightness() > 230;
}
bool resultIsItem(const UIRenderedPicture& picture, int row) {
    return journey_picture::mean(picture, resultArtworkTop(row)).brightness() < 200 &&
           journey_picture::mean(picture, resultArtworkBottom(row)).brightness() < 200;
}
// A details sheet: its light bar (bare at its left, its title in the middle) over the light page.
bool showsDetails(const UIRenderedPicture& picture) {
    return journey_picture::mean(picture, {0, 24, 60, 36}).brightness() > 235 &&
           journey_picture::mean(picture, {0, 66, 320, 4}).brightness() > 220;
}
int itemRows(const UIRenderedPicture& picture) {
    int rows = 0;
    while (rows < 6 && resultIsItem(picture, rows)) ++rows;
    return rows;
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

// A word of the probe's own, numbered, that no other title holds: the letter after the number keeps it from
// being the start of another's ("-012x" is none of "-0123x").
std::string numbered(const char* word, int number) {
    char text[48];
    std::snprintf(text, sizeof text, "%s-%03dx", word, number);
    return text;
}

const char* describe(LivenessProbe::Part part) {
    switch (part) {
    case LivenessProbe::Part::LocalVideo: return "the local video";
    case LivenessProbe::Part::CloudListing: return "the cloud's listing";
    case LivenessProbe::Part::WebSearch: return "the web-video search";
    case LivenessProbe::Part::PhoneDownload: return "the other phone's download";
    }
    return "?";
}

}  // namespace

LivenessProbe::Outcome LivenessProbe::run() {
    if (pending_.empty())
        pending_ = {{Part::LocalVideo, 0}, {Part::CloudListing, 0}, {Part::WebSearch, 0}, {Part::PhoneDownload, 0}};
    Outcome outcome;
    lost_ = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
        std::string what;
        const PartResult result = runPart(it->first, what);
        // The steps end with a separator, which the part's outcome takes.
        while (!what.empty() && (what.back() == ' ' || what.back() == ';')) what.pop_back();
        outcome.what += std::string(describe(it->first)) + ": " + what;
        if (result == PartResult::Unanswered) {
            outcome.result = Result::Unanswered;
            outcome.unanswered = it->first;
            pending_.clear();
            return outcome;
        }
        if (result == PartResult::NotReached && ++it->second < kAttempts) {
            outcome.what += " (not reached, tried again later); ";
            outcome.result = Result::NotReached;
            ++it;
            continue;
        }
        outcome.what += result == PartResult::Answered ? "; " : " (not reached, given up this round); ";
        it = pending_.erase(it);
    }
    // The run goes on from Recent, as it would after a person's look.
    std::string steps;
    if (!lost_) reachRecent(steps);
    return outcome;
}

LivenessProbe::PartResult LivenessProbe::runPart(Part part, std::string& what) {
    PartResult result = PartResult::NotReached;
    switch (part) {
    case Part::LocalVideo: result = localVideo(what); break;
    case Part::CloudListing: result = cloudListing(what); break;
    case Part::WebSearch: result = webSearch(what); break;
    case Part::PhoneDownload: result = phoneDownload(what); break;
    }
    // Back where a person starts from: the search ended and the side menu's Recent.
    if (showsSearchResults(app_.picture())) {
        app_.tap(kSearchCancel);
        settle(app_);
    }
    return result;
}

bool LivenessProbe::reachRecent(std::string& steps) {
    if (lost_) {
        steps += "Recent not reached, as before; ";
        return false;
    }
    lost_ = true;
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
        } else if (showsSearchResults(now)) {
            steps += "search cancelled; ";
            app_.tap(kSearchCancel);
        } else if (showsTheMenu(now)) {
            steps += "the menu's Recent; ";
            app_.tap(kMenuRecentAboveBanner);
            settle(app_);
            if (showsLibraryScreen(app_.picture())) {
                lost_ = false;
                return true;
            }
        } else if (showsLibraryScreen(now)) {
            steps += "the menu; ";
            app_.tap(kMenuButton);
        } else if (showsRenameForm(now)) {
            steps += "rename cancelled; ";
            app_.tap(kRenameCancel);
        } else if (showsSelectionMode(now)) {
            steps += "selection ended; ";
            app_.tap(kSelectionBarCancel);
        } else {
            // A page pushed on others goes back; a sheet or a settings page of its own closes with Done.
            steps += "back; ";
            app_.tap(kNavigationBack);
            settle(app_);
            if (journey_picture::differingFraction(now, app_.picture()) < 0.01 && journey_picture::mean(now, kBar).brightness() > 235) {
                steps += "done; ";
                app_.tap(kDetailsDone);
            }
        }
        settle(app_);
    }
    return false;
}

bool LivenessProbe::openMenu(std::string& steps) {
    if (!reachRecent(steps)) return false;
    // A banner that fades in over the bar takes a tap meant for what lies under it: tapped again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        app_.tap(kMenuButton);
        if (app_.pictureHoldsWithin(showsTheMenu, 3s)) {
            settle(app_);
            return true;
        }
    }
    steps += "the menu did not open; ";
    return false;
}

bool LivenessProbe::search(const std::string& text, std::string& steps) {
    app_.tap(kMenuSearchBar);
    settle(app_);
    // The field keeps the text of the search before, which goes first.
    app_.key("a", "Control_L");
    app_.key("BackSpace");
    app_.type(text);
    typed_ = text;
    if (app_.pictureHoldsWithin(showsSearchResults, 5s)) return true;
    steps += "the search for \"" + text + "\" showed no results page; ";
    return false;
}

bool LivenessProbe::searchShowsItems(int rows, bool exactly) {
    // Held for a second: an answer to a text typed before may show for a moment until this text's comes.
    std::optional<JourneyApp::Clock::time_point> since;
    const auto shows = [&](const UIRenderedPicture& picture) {
        const int shown = showsSearchResults(picture) ? itemRows(picture) : -1;
        if (shown < 0 || (exactly ? shown != rows : shown < rows)) {
            since.reset();
            return false;
        }
        if (!since) since = JourneyApp::Clock::now();
        return JourneyApp::Clock::now() - *since >= 1s;
    };
    for (auto deadline = JourneyApp::Clock::now() + kPartLimit; JourneyApp::Clock::now() < deadline;) {
        if (app_.pictureHoldsWithin(shows, 3s)) return true;
        // Typed again: the search runs once for each text typed, and the item may have come since.
        since.reset();
        app_.key("BackSpace");
        app_.type(typed_.substr(typed_.size() - 1));
    }
    return false;
}

LivenessProbe::PartResult LivenessProbe::localVideo(std::string& what) {
    if (!openMenu(what)) return PartResult::NotReached;
    // A video copied to the phone, as a person's file sharing does, dark or bright in turn.
    const bool dark = copies_ % 2 == 0;
    const std::string title = numbered("localcopy", ++copies_);
    const std::string file = world_.home.documents() + "/" + title + ".mp4";
    world_.web.setSearchResultsFor(title, "[]");
    std::error_code error;
    std::filesystem::copy_file(world_.probeVideo(dark), file, error);
    if (error) {
        // No fault of the program's (a full disk): the probe is tried again later.
        what += "the video " + title + ".mp4 could not be copied to the phone: " + error.message();
        std::filesystem::remove(file, error);
        return PartResult::NotReached;
    }
    if (!search(title, what)) return PartResult::NotReached;
    if (!searchShowsItems(1, true)) {
        what += "the video " + title + ".mp4 copied to the phone did not show in the library's search";
        return PartResult::Unanswered;
    }
    return playFirstResult(title, what);
}

LivenessProbe::PartResult LivenessProbe::cloudListing(std::string& what) {
    if (!openMenu(what)) return PartResult::NotReached;
    if (!signedIn(app_.picture())) {
        what += "not signed in";
        return PartResult::GivenUp;
    }
    // A video added to the person's cloud from elsewhere: the cloud answers the program's waiting status
    // request, and the program lists what changed.
    const std::string title = numbered("cloudadd", ++cloudItems_);
    const std::string id = "probe-" + title;
    world_.web.setSearchResultsFor(title, "[]");
    world_.cloud.setItemFile(id, world_.probeVideo(false), title);
    world_.cloud.changeLibrary({id}, {}, world_.cloud.modificationStamp() + 1);
    if (!search(title, what)) return PartResult::NotReached;
    if (!searchShowsItems(1, true)) {
        what += "the video " + title + " added to the cloud did not show in the library's search";
        return PartResult::Unanswered;
    }
    what += "the video " + title + " added to the cloud showed in the library's search";
    return PartResult::Answered;
}

LivenessProbe::PartResult LivenessProbe::webSearch(std::string& what) {
    if (!openMenu(what)) return PartResult::NotReached;
    // The service answers this search alone with results of its own, so that rows drawn are its answer.
    const std::string text = numbered("websearch", ++searches_);
    std::string results = "[";
    for (int i = 0; i < kWebResults; ++i)
        results += (i ? "," : "") + LoopbackWebVideoService::record(text + "-" + std::to_string(i), world_.web.pageURL("v1"),
                                                                     "Found " + std::to_string(i), R"("host_id":"h1")");
    world_.web.setSearchResultsFor(text, results + "]");
    if (!search(text, what)) return PartResult::NotReached;
    if (!searchShowsItems(kWebResults, true)) {
        what += "the search for " + text + " did not show the web-video service's " + std::to_string(kWebResults) + " results";
        return PartResult::Unanswered;
    }
    what += "the search for " + text + " showed the web-video service's results";
    return PartResult::Answered;
}

LivenessProbe::PartResult LivenessProbe::phoneDownload(std::string& what) {
    if (!openMenu(what)) return PartResult::NotReached;
    if (!signedIn(app_.picture())) {
        what += "not signed in";
        return PartResult::GivenUp;
    }
    // A video copied to the other phone, whose program lists it to this one.
    const std::string title = numbered("hubitem", ++hubItems_);
    const std::string video = world_.probeVideo(hubItems_ % 2 == 0);
    std::error_code error;
    std::filesystem::copy_file(video, world_.hub.home() + "/Documents/" + title + ".mp4", error);
    if (error) {
        what += "the video " + title + ".mp4 could not be copied to the other phone: " + error.message();
        return PartResult::NotReached;
    }
    world_.web.setSearchResultsFor(title, "[]");
    if (!search(title, what)) return PartResult::NotReached;
    if (!searchShowsItems(1, true)) {
        what += "the video " + title + " copied to the other phone did not show in the library's search";
        return PartResult::Unanswered;
    }
    // Its details sheet offers the download, which closes the sheet and brings the video's bytes here.
    const std::string bytes = journeyFileBytes(video);
    const std::size_t held = journeyDownloadsHolding(world_.home, bytes);
    if (!openFirstResult()) {
        what += "the video " + title + " tapped in the search did not open its details";
        return PartResult::Unanswered;
    }
    app_.tap(kDetailsDownload);
    if (!app_.pictureHoldsWithin([](const UIRenderedPicture& picture) { return !showsDetails(picture); }, 5s)) {
        what += "the Download of the other phone's video " + title + " did not close its details";
        return PartResult::Unanswered;
    }
    if (!app_.waitFor("the other phone's video downloaded", [&] { return journeyDownloadsHolding(world_.home, bytes) > held; }, kPartLimit)) {
        what += "the other phone's video " + title + " was not downloaded";
        return PartResult::Unanswered;
    }
    what += "the other phone's video " + title + " showed in the library's search and was downloaded";
    return PartResult::Answered;
}

bool LivenessProbe::openFirstResult() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        app_.tap(kFirstResult);
        if (app_.pictureHoldsWithin(showsDetails, 3s)) {
            settle(app_);
            return true;
        }
    }
    return false;
}

LivenessProbe::PartResult LivenessProbe::playFirstResult(const std::string& name, std::string& what) {
    // The result opens its details sheet; a tap on the sheet's tile plays it.
    if (!openFirstResult()) {
        what += "the video " + name + " tapped in the search did not open its details";
        return PartResult::Unanswered;
    }
    const UIRenderedPicture details = app_.picture();
    app_.tap(kDetailsTile);
    if (!app_.pictureHoldsWithin(showsPlayer, kPartLimit)) {
        what += "the video " + name + " tapped on its details sheet did not open in the player";
        return PartResult::Unanswered;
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
        what += "the video " + name + " opened but its picture did not move";
        return PartResult::Unanswered;
    }
    leavePlayer();
    if (journey_picture::differingFraction(details, app_.picture(), {0, 22, 320, 40}) < 0.01) app_.tap(kDetailsDone);
    what += "the video " + name + " showed in the library's search and played";
    return PartResult::Answered;
}

void LivenessProbe::leavePlayer() {
    for (int attempt = 0; attempt < 2 && showsPlayer(app_.picture()); ++attempt) {
        if (!app_.pictureHoldsWithin(showsPlayerControls, 300ms)) app_.tap(kPlayerPictureTap);
        if (app_.pictureHoldsWithin(showsPlayerControls, 3s)) app_.tap(kPlayerBack);
        app_.pictureHoldsWithin([](const UIRenderedPicture& picture) { return !showsPlayer(picture); }, 5s);
    }
}

}  // namespace monkey
