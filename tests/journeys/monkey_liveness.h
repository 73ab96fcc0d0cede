#pragma once

// The monkey's liveness probe: after a peer's misbehaviour ends and now and then, what a person checks of a
// program that still draws. Each part is answered only by the running program, in its window:
// - a video newly copied to the phone shows in the library (found by its title in the side menu's search,
//   whatever order Recent keeps) and plays with a moving picture;
// - signed in, a video newly added to the person's cloud shows in the library's search once the cloud has
//   listed it;
// - a search of the web-video service, typed into the side menu's search, draws the service's results;
// - signed in, a video newly copied to the other phone (the second program) shows in the search once that
//   phone has listed it, and its details sheet's Download brings its bytes to this phone's downloads.
// A program whose shared workers, decoders or main thread are held by a peer that misbehaved (or by a burst
// of input) draws on but does none of them.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

// Before the X headers, which the world includes after it.
#include "tests/journeys/monkey_world.h"

namespace monkey {

class LivenessProbe {
public:
    // Each part of the probe must answer within this long (each of its steps that waits for the program).
    static constexpr std::chrono::seconds kPartLimit{15};

    enum class Part { LocalVideo, CloudListing, WebSearch, PhoneDownload };

    enum class Result {
        // The round is over: every part answered, or was given up for this round (signed out, or tried
        // kAttempts times without reaching its screen), each named in what.
        Done,
        // A part could not be reached from the screen shown (the first run's forms, a form it cannot leave),
        // or its step outside the program failed (a full disk): it is tried again later.
        NotReached,
        Unanswered,
    };
    struct Outcome {
        Result result = Result::Done;
        // The part that did not answer.
        Part unanswered = Part::LocalVideo;
        // Which part did not answer or was not reached, and why; the steps taken.
        std::string what;
    };

    // How many times a round of the probe tries a part it cannot reach before it gives it up.
    static constexpr int kAttempts = 3;

    explicit LivenessProbe(World& world) : world_(world), app_(world.app) {}
    // Runs the parts of this round that have neither answered nor been given up (a new round has all).
    Outcome run();

private:
    enum class PartResult { Answered, NotReached, GivenUp, Unanswered };
    PartResult runPart(Part part, std::string& what);
    PartResult localVideo(std::string& what);
    PartResult cloudListing(std::string& what);
    PartResult webSearch(std::string& what);
    PartResult phoneDownload(std::string& what);

    // Brings the program to Recent as a person does (an alert answered, a sheet cancelled, the player left,
    // the side menu's Recent); false when it is not reached in a few steps.
    bool reachRecent(std::string& steps);
    // From Recent, the side menu open; false when it does not open.
    bool openMenu(std::string& steps);
    // Types the text into the side menu's search field; false when the results page does not show.
    bool search(const std::string& text, std::string& steps);
    // The results of the search typed show at least so many item rows within the limit (the search typed
    // again now and then, as a person does whose item is not there yet); and exactly so many when asked.
    bool searchShowsItems(int rows, bool exactly);
    // Opens the search's first result's details sheet; false when it does not open.
    bool openFirstResult();
    // Plays the search's first result from its details sheet: the player opens and its picture moves.
    PartResult playFirstResult(const std::string& name, std::string& what);
    void leavePlayer();

    World& world_;
    JourneyApp& app_;
    int copies_ = 0;
    int cloudItems_ = 0;
    int searches_ = 0;
    int hubItems_ = 0;
    // Whether Recent was not reached in this run of the probe, which then tries no more.
    bool lost_ = false;
    // The text last typed into the search field.
    std::string typed_;
    // The parts of this round still to answer, and how often each was tried without being reached.
    std::vector<std::pair<Part, int>> pending_;
};

}  // namespace monkey
