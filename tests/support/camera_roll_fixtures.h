#pragma once

#include <string>

#include "tests/support/media_fixtures.h"

// Files of a camera-roll folder for tests, made from the media fixtures.

// Copies the fixture to `path`, making its folders; returns the path, or an empty one (and fails the
// current test) when it cannot.
std::string copyMediaFixtureTo(MediaFixture fixture, const std::string& path);
// A copy of the QuickTime fixture at `path` whose creation-time tag is `isoTime` ("2013-05-04T15:07:00Z").
std::string writeMovieWithCreationTime(const std::string& path, const std::string& isoTime);
