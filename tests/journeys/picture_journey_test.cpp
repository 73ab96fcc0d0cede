// The moving picture on the player screen, from every engine: videos of colour bars with a box moving along
// their foot (MP4, MKV, AVI and WMV, each through its own engine) and a Kaldor movie of rising grey made with
// the project's writers. While they play, captures differ where the picture moves, the bars show their
// colours where the file holds them, and the picture keeps its aspect ratio: a 16:9 video is letterboxed in
// portrait, a 9:16 one pillarboxed in landscape.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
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

// Eight seconds of colour bars of the size, a white box moving along their lowest sixth, and a tone; the
// codecs and the container as the arguments and the file name say.
std::string makeBarsVideo(const std::string& fileName, int width, int height, const std::string& codecs) {
    const std::string path = (processTemporaryFolder("journey_pictures") / fileName).string();
    const std::string w = std::to_string(width), h = std::to_string(height);
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i pal100bars=s=" + w + "x" + h +
                                ":r=25:d=8 -f lavfi -i color=c=white:s=" + std::to_string(width / 8) + "x" +
                                std::to_string(height / 8) +
                                ":r=25:d=8 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=8 -filter_complex "
                                "\"[0][1]overlay=x='mod(t*W/3,W-w)':y=H*5/6[v]\" -map '[v]' -map 2 -t 8 " +
                                codecs + " '" + path + "'";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) {
        ADD_FAILURE() << "could not make the video: " << command;
        return {};
    }
    return path;
}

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
    const std::string video = makeBarsVideo(fileName, 640, 360, codecs);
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
    ASSERT_TRUE(app.waitForChange("the box to move", first, box, 0.01, std::chrono::seconds(5)));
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
        makeBarsVideo("upright.mp4", 360, 640, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k");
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
    ASSERT_TRUE(app.waitForChange("the box to move in landscape", turned, box, 0.01, std::chrono::seconds(5)));
    app.capture("landscape-moved");
    app.closeAndExpectCleanExit();
}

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
    }, std::chrono::seconds(5)));
    app.capture("lighter");
    EXPECT_GT(laterGrey, grey);
    app.closeAndExpectCleanExit();
}

}  // namespace
