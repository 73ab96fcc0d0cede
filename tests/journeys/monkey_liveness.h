#pragma once

// The monkey's liveness probe: after a peer's misbehaviour ends and now and then, what a person checks of a
// program that still draws: a video newly copied to the phone shows on Recent and plays with a moving
// picture (a copy that Recent does not show first is no answer either way). A program whose shared workers, decoders or main thread are held by a peer that misbehaved (or
// by a burst of input) draws on but does neither.

#include <chrono>
#include <string>

// Before the X headers, which the world includes after it.
#include "tests/journeys/monkey_world.h"

namespace monkey {

class LivenessProbe {
public:
    // Each part of the probe must answer within this long.
    static constexpr std::chrono::seconds kPartLimit{15};

    enum class Result {
        Answered,
        // The probe could not reach the library from the screen shown (the first run's forms, a form it
        // cannot leave), could not copy its video, or did not see the copy as Recent's newest tile (Recent's
        // order may put it elsewhere): it is tried again later.
        NotReached,
        Unanswered,
    };
    struct Outcome {
        Result result = Result::Answered;
        // Which part did not answer, or which screen was not left; the steps taken.
        std::string what;
    };

    explicit LivenessProbe(World& world) : world_(world), app_(world.app) {}
    Outcome run();

private:
    // Brings the program to Recent as a person does (an alert answered, a sheet cancelled, the player left,
    // the side menu's Recent); false when it is not reached in a few steps.
    bool reachRecent(std::string& steps);
    void leavePlayer();

    World& world_;
    JourneyApp& app_;
    int copies_ = 0;
};

}  // namespace monkey
