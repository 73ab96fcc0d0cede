#pragma once

// The monkey's short walks: what a person does now and then that a run's random inputs seldom put together.
// Signing in again through the side menu and the cloud's form after the cloud signed the program out;
// sharing the newest video on Twitter (its sheet's Share, the channels' Twitter, the dialog's Send); and
// casting (the library's cast button, the chooser's receiver, one of the newest videos played) and taking
// the video back.

#include <string>

// Before the X headers, which the world includes after it.
#include "tests/journeys/monkey_world.h"

namespace monkey {

// TakeBackCast ends a cast the program runs (from the player as well), as a person does before playing a
// video here.
enum class Walk { SignInAgain, ShareOnTwitter, Cast, TakeBackCast };
const char* describe(Walk walk);

enum class WalkOutcome {
    // The walk starts from a library screen with nothing over it or from the side menu (turned upright
    // first): not from here, or the side menu did not open from it.
    NotNow,
    // Signed in still: nothing to do.
    NotNeeded,
    Done,
    // A step did not lead where a person expects (the steps tell which); the run goes on from there.
    Failed,
};

// Takes the walk in the world's program; the steps taken and how it ended, for the event log.
WalkOutcome takeWalk(World& world, Walk walk, std::string& steps);

}  // namespace monkey
