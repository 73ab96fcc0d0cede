// The moving picture on the player screen, from every engine: videos of colour bars with a box moving along
// their foot (MP4, MKV, AVI and WMV, each through its own engine) and a Kaldor movie of rising grey made with
// the project's writers. While they play, captures differ where the picture moves, the bars show their
// colours where the file holds them, and the picture keeps its aspect ratio: a 16:9 video is letterboxed in
// portrait, a 9:16 one pillarboxed in landscape. Flat patches played by the FFmpeg player show their exact
// colours, also after the pictures change size.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/kaldor_writer.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/vistrel/numbered_kaldor_movie.h"

namespace {

using namespace journey_screens;
using Colour = std::array<int, 3>;

// The colours of full-strength bars, left to right.
constexpr std::array<Colour, 8> kBars = {{{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                          {255, 0, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}}};

// Four seconds of flat Vistrel pictures in a Kaldor movie, grey rising by 4 a picture, 10 a second.
constexpr int kGreyPictures = 40;
int greyLuma(int n) { return 40 + 4 * n; }

std::string makeGreyKaldorMovie() {
    KaldorFileWriter writer;
    writer.prop.duration = kGreyPictures * 100;
    writer.content = std::vector<std::string>{"Grey Ramp", "Mirovo", "", ""};
    addNumberedVistrelStream(writer, kGreyPictures, 100, [](int n) { return uint8_t(greyLuma(n)); });
    const KaldorByteVector bytes = writer.Write();
    const std::string path = (processTemporaryFolder("journey_pictures") / "grey-ramp.kd").string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out ? path : std::string();
}

bool near(const std::array<std::uint8_t, 4>& pixel, const Colour& colour, int tolerance = 48) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(pixel[i] - colour[i]) > tolerance) return false;
    return true;
}

// Where the picture lies on the screen, in points.
struct PictureArea {
    double x, y, width, height;
};

// The picture of a video of the aspect ratio fitted into the screen of the size, centred.
PictureArea fitted(double aspect, double screenWidth, double screenHeight) {
    if (screenWidth / screenHeight > aspect) {
        const double width = screenHeight * aspect;
        return {(screenWidth - width) / 2, 0, width, screenHeight};
    }
    const double height = screenWidth / aspect;
    return {0, (screenHeight - height) / 2, screenWidth, height};
}

// Every bar shows its colour at a quarter of the picture's height.
bool showsBars(const UIRenderedPicture& picture, const PictureArea& area) {
    for (std::size_t bar = 0; bar < kBars.size(); ++bar)
        if (!near(picture.pixelAtPoint(area.x + (bar + 0.5) * area.width / 8, area.y + area.height / 4), kBars[bar]))
            return false;
    return true;
}

// Outside the picture, beside the given point, the player's dark background.
bool darkAt(const UIRenderedPicture& picture, double x, double y) {
    return near(picture.pixelAtPoint(x, y), {23, 23, 23}, 24);
}

// A 16:9 video, in portrait: letterboxed, its bars where the file holds them, moving.
void playBarsVideo(const std::string& fileName, const std::string& codecs) {
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string video = makeJourneyBarsVideo(fileName, 640, 360, codecs);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{video, fileName}}));
    ASSERT_TRUE(journeyTapPlay(app));
    const PictureArea area = fitted(16.0 / 9, kJourneyScreenWidth, kJourneyScreenHeight);
    ASSERT_TRUE(app.waitForPicture("the bars on the player screen",
                                   [&](const UIRenderedPicture& picture) { return showsBars(picture, area); },
                                   std::chrono::seconds(30)));
    const UIRenderedPicture first = app.capture("bars");
    EXPECT_TRUE(darkAt(first, area.width * 1.5 / 8, area.y - 12)) << "letterboxed above";
    EXPECT_TRUE(darkAt(first, area.width * 1.5 / 8, area.y + area.height + 12)) << "letterboxed below";
    // The box moves along the picture's lowest sixth.
    const JourneyRegion box{area.x, area.y + area.height * 5 / 6, area.width, area.height / 8};
    ASSERT_TRUE(app.waitForChange("the box to move", first, box, 0.01));
    app.capture("moved");
    app.closeAndExpectCleanExit();
}

// Each through its own engine: the platform player, the platform player over the HLS proxy, the prepared
// shadow movie, the FFmpeg player, the framework.
TEST(PictureJourney, AnMP4ShowsItsMovingPicture) {
    playBarsVideo("bars.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k");
}

TEST(PictureJourney, AnMKVShowsItsMovingPicture) {
    playBarsVideo("bars.mkv", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k");
}

TEST(PictureJourney, AnAVIShowsItsMovingPicture) { playBarsVideo("bars.avi", "-c:v mpeg4 -q:v 2 -c:a libmp3lame -b:a 64k"); }

TEST(PictureJourney, AMotionJPEGAVIShowsItsMovingPicture) {
    playBarsVideo("bars-mjpeg.avi", "-c:v mjpeg -q:v 2 -pix_fmt yuvj420p -c:a pcm_s16le");
}

TEST(PictureJourney, AWMVShowsItsMovingPicture) { playBarsVideo("bars.wmv", "-c:v wmv2 -b:v 4M -c:a wmav2 -b:a 64k"); }

// A 9:16 video fills the portrait screen, and turned to landscape it is pillarboxed.
TEST(PictureOrientationJourney, AUprightVideoFillsPortraitAndIsPillarboxedInLandscape) {
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string video =
        makeJourneyBarsVideo("upright.mp4", 360, 640, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k");
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{video, "upright.mp4"}}));
    ASSERT_TRUE(journeyTapPlay(app));
    const PictureArea portrait = fitted(9.0 / 16, kJourneyScreenWidth, kJourneyScreenHeight);
    ASSERT_TRUE(app.waitForPicture("the bars filling the portrait screen",
                                   [&](const UIRenderedPicture& picture) { return showsBars(picture, portrait); },
                                   std::chrono::seconds(30)));
    app.capture("portrait");
    app.resizeWindow(kJourneyScreenHeight, kJourneyScreenWidth);
    const PictureArea landscape = fitted(9.0 / 16, kJourneyScreenHeight, kJourneyScreenWidth);
    ASSERT_TRUE(app.waitForPicture("the bars pillarboxed in landscape",
                                   [&](const UIRenderedPicture& picture) {
                                       return picture.width > picture.height && showsBars(picture, landscape) &&
                                              darkAt(picture, landscape.x - 12, kJourneyScreenWidth / 2) &&
                                              darkAt(picture, landscape.x + landscape.width + 12, kJourneyScreenWidth / 2);
                                   },
                                   std::chrono::seconds(10)));
    const UIRenderedPicture turned = app.capture("landscape");
    const JourneyRegion box{landscape.x, landscape.y + landscape.height * 5 / 6, landscape.width, landscape.height / 8};
    ASSERT_TRUE(app.waitForChange("the box to move in landscape", turned, box, 0.01));
    app.capture("landscape-moved");
    app.closeAndExpectCleanExit();
}

// Each playback lays out for the window as it is when it opens: played in portrait, then again after the
// window turned to landscape while the grid shows, and once more, a 16:9 video fills the width each time.
TEST(PictureOrientationJourney, EveryPlaybackFillsTheWidthOfTheWindowAsItIs) {
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string video =
        makeJourneyBarsVideo("wide.mp4", 640, 360, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k");
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{video, "wide.mp4"}}));
    struct Playback {
        std::string name;
        bool landscape;
    };
    for (const Playback& playback : {Playback{"portrait", false}, Playback{"landscape", true}, Playback{"landscape-again", true}}) {
        const double width = playback.landscape ? kJourneyScreenHeight : kJourneyScreenWidth;
        const double height = playback.landscape ? kJourneyScreenWidth : kJourneyScreenHeight;
        if (playback.landscape) {
            app.resizeWindow(width, height);
            ASSERT_TRUE(app.waitForPicture("the window in landscape", [](const UIRenderedPicture& picture) {
                return picture.width > picture.height;
            }, std::chrono::seconds(10)));
            ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), {0, 20, width, height - 20}));
        }
        const PictureArea area = fitted(16.0 / 9, width, height);
        ASSERT_TRUE(journeyTapPlay(app, playback.landscape ? kLandscapeFirstTilePlay : kRecentFirstTilePlay)) << playback.name;
        ASSERT_TRUE(app.waitForPicture("the bars across the width, " + playback.name,
                                       [&](const UIRenderedPicture& picture) { return showsBars(picture, area); },
                                       std::chrono::seconds(30)));
        app.capture(playback.name);
        ASSERT_TRUE(app.waitForPicture("Recent at the video's end", showsLibraryScreen, std::chrono::seconds(20)));
        ASSERT_TRUE(app.waitForStill());
    }
    app.closeAndExpectCleanExit();
}

// A video filmed turned is shown as filmed: the track's rotation or mirroring applied to its picture, as
// ffmpeg's own decoding shows it.
struct TurnedVideo {
    const char* name;
    int rotation;
    bool mirrored;
    // Where a point of the stored picture (x, y as fractions of its width and height) shows, as fractions of
    // the shown picture's.
    CGPoint (*shown)(double x, double y);
    double aspect;
};

class TurnedPictureJourney : public testing::TestWithParam<TurnedVideo> {};

TEST_P(TurnedPictureJourney, ShowsThePictureTurnedAsFilmed) {
    const TurnedVideo& turned = GetParam();
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string upright =
        makeJourneyBarsVideo("upright-source.mp4", 640, 360, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k");
    const std::string fileName = std::string(turned.name) + ".mp4";
    const std::string video = makeJourneyTurnedCopy(upright, fileName, turned.rotation, turned.mirrored);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{video, fileName}}));
    ASSERT_TRUE(journeyTapPlay(app));
    const PictureArea area = fitted(turned.aspect, kJourneyScreenWidth, kJourneyScreenHeight);
    // Each bar's colour where the turn puts a point of it, a quarter down the stored picture.
    const auto showsTurnedBars = [&](const UIRenderedPicture& picture) {
        for (std::size_t bar = 0; bar < kBars.size(); ++bar) {
            const CGPoint at = turned.shown((bar + 0.5) / 8, 0.25);
            if (!near(picture.pixelAtPoint(area.x + at.x * area.width, area.y + at.y * area.height), kBars[bar])) return false;
        }
        return true;
    };
    ASSERT_TRUE(app.waitForPicture("the bars turned as filmed", showsTurnedBars, std::chrono::seconds(30)));
    app.capture("turned");
    app.closeAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(
    Turns, TurnedPictureJourney,
    testing::Values(TurnedVideo{"rotated90", 90, false, [](double x, double y) { return CGPoint{y, 1 - x}; }, 9.0 / 16},
                    TurnedVideo{"rotated180", 180, false, [](double x, double y) { return CGPoint{1 - x, 1 - y}; }, 16.0 / 9},
                    TurnedVideo{"rotated270", 270, false, [](double x, double y) { return CGPoint{1 - y, x}; }, 9.0 / 16},
                    TurnedVideo{"mirrored", 0, true, [](double x, double y) { return CGPoint{1 - x, y}; }, 16.0 / 9}),
    [](const testing::TestParamInfo<TurnedVideo>& info) { return std::string(info.param.name); });

// A Kaldor movie plays through the framework: its flat pictures grow lighter while it plays, each one the
// studio-range grey of a picture the file holds.
TEST(PictureFrameworkJourney, AKaldorMovieShowsItsPicturesGreyByGrey) {
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string movie = makeGreyKaldorMovie();
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{movie, "grey-ramp.kd"}}));
    ASSERT_TRUE(journeyTapPlay(app));
    // The picture's grey and the picture of the file nearest to it.
    const auto pictureShown = [](const UIRenderedPicture& picture, double* grey) {
        const auto centre = picture.pixelAtPoint(kJourneyScreenWidth / 2, kJourneyScreenHeight / 2);
        *grey = (centre[0] + centre[1] + centre[2]) / 3.0;
        int best = 0;
        for (int n = 1; n < kGreyPictures; ++n)
            if (std::fabs((greyLuma(n) - 16) * 255.0 / 219 - *grey) < std::fabs((greyLuma(best) - 16) * 255.0 / 219 - *grey))
                best = n;
        return best;
    };
    // The player screen (no longer the library's grey bar) with a neutral grey at its centre, lighter than
    // the screen's own background.
    double grey = 0;
    ASSERT_TRUE(app.waitForPicture("a grey picture of the movie", [&](const UIRenderedPicture& picture) {
        const auto centre = picture.pixelAtPoint(kJourneyScreenWidth / 2, kJourneyScreenHeight / 2);
        pictureShown(picture, &grey);
        return !showsLibraryScreen(picture) && std::abs(centre[0] - centre[1]) < 6 && std::abs(centre[1] - centre[2]) < 6 &&
               grey > 30;
    }, std::chrono::seconds(30)));
    const UIRenderedPicture first = app.capture("grey");
    const int firstPicture = pictureShown(first, &grey);
    EXPECT_NEAR(grey, (greyLuma(firstPicture) - 16) * 255.0 / 219, 3) << "the grey of a picture of the file";
    double laterGrey = 0;
    ASSERT_TRUE(app.waitForPicture("a lighter picture", [&](const UIRenderedPicture& picture) {
        return pictureShown(picture, &laterGrey) > firstPicture;
    }));
    app.capture("lighter");
    EXPECT_GT(laterGrey, grey);
    app.closeAndExpectCleanExit();
}

// The FFmpeg player's colours, read where its picture shows: Motion JPEG AVIs (which it plays) of flat
// patches, black, white, mid grey and red. Pictures coded in studio range and in full range alike show
// black black, white white, the grey and a full-strength red, within what the JPEG coding and the scaling
// leave; a movie whose pictures change size while it plays shows the new pictures in their colours.
struct PatchesVideo {
    const char* name;
    const char* pixelFormat;
    std::vector<int> widths;
};

class PatchColoursJourney : public testing::TestWithParam<PatchesVideo> {};

constexpr std::array<Colour, 4> kPatches = {{{0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {255, 0, 0}}};

// Every patch shows its colour (in the order of the movie's part) at the middle of the picture's height.
bool showsPatches(const UIRenderedPicture& picture, const PictureArea& area, bool reversed) {
    for (std::size_t patch = 0; patch < kPatches.size(); ++patch) {
        const Colour& colour = kPatches[reversed ? kPatches.size() - 1 - patch : patch];
        if (!near(picture.pixelAtPoint(area.x + (patch + 0.5) * area.width / 4, area.y + area.height / 2), colour, 8))
            return false;
    }
    return true;
}

TEST_P(PatchColoursJourney, ShowsBlackWhiteGreyAndRedInTheirColours) {
    const PatchesVideo& video = GetParam();
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string fileName = std::string(video.name) + ".avi";
    const std::string movie = makeJourneyPatchesAVI(fileName, video.pixelFormat, video.widths);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{movie, fileName}}));
    ASSERT_TRUE(journeyTapPlay(app));
    const PictureArea area = fitted(16.0 / 9, kJourneyScreenWidth, kJourneyScreenHeight);
    for (std::size_t part = 0; part < video.widths.size(); ++part) {
        const std::string size = std::to_string(video.widths[part]) + " wide";
        ASSERT_TRUE(app.waitForPicture("the patches in their colours, " + size,
                                       [&](const UIRenderedPicture& picture) { return showsPatches(picture, area, part % 2 == 1); },
                                       std::chrono::seconds(30)));
        app.capture("patches-" + std::to_string(part));
    }
    app.closeAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(
    MotionJPEG, PatchColoursJourney,
    testing::Values(PatchesVideo{"studio-range", "yuv420p", {640}}, PatchesVideo{"full-range", "yuvj420p", {640}},
                    PatchesVideo{"size-changing", "yuv420p", {320, 640, 480}}),
    [](const testing::TestParamInfo<PatchesVideo>& info) {
        std::string name = info.param.name;
        std::erase(name, '-');
        return name;
    });

}  // namespace
