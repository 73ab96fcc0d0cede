// The library as a person fills and keeps it: videos of four kinds imported with their tiles, kept over
// a relaunch; an item renamed, and deleted once the alert was cancelled once; an item selected and
// deleted from the selection bar; the files of an upload another device left unfinished are gone after
// a relaunch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/process_temporary_paths.h"

namespace {

using namespace journey_screens;

// A picture file's width and height as ffprobe reads them; zeros when it cannot.
std::pair<int, int> imageFileSize(const std::string& path) {
    int width = 0, height = 0;
    if (FILE* pipe = popen(("ffprobe -v quiet -show_entries stream=width,height -of csv=p=0 '" + path + "'").c_str(), "r")) {
        if (std::fscanf(pipe, "%d,%d", &width, &height) != 2) width = height = 0;
        pclose(pipe);
    }
    return {width, height};
}

TEST(LibraryJourney, VideosOfFourKindsShowTheirTilesAndStayAfterARelaunch) {
    JourneyHome home;
    journeyPassFirstRun(home);
    JourneyApp app(home);
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture empty = app.capture("recent-empty");
    EXPECT_EQ(recentItemTiles(empty), 0u);
    ASSERT_TRUE(journeyImport(app, home, {{mediaFixturePath(MediaFixture::MP4WithTags), "holiday.mp4"},
                                          {mediaFixturePath(MediaFixture::MKVH264AAC), "movie.mkv"},
                                          {mediaFixturePath(MediaFixture::AVIMPEG4MP3), "old.avi"},
                                          {mediaFixturePath(MediaFixture::WMV2WMAV2), "win.wmv"}}));
    const UIRenderedPicture imported = app.capture("recent-imported");
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
    ASSERT_TRUE(app.tapAndSettle(kMenuVideos, "videos"));
    app.closeAndExpectCleanExit();

    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForPicture("the four tiles after the relaunch",
                                   [](const UIRenderedPicture& picture) { return recentItemTiles(picture) == 4; }));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture relaunched = app.capture("recent-relaunched");
    // The same items in the same places: their title bands match (the artwork comes back from the cache,
    // recompressed).
    for (const auto& band : kRecentTitleBands)
        EXPECT_LT(journey_picture::differingFraction(imported, relaunched, band), 0.02) << "the same tiles as before the relaunch";
    app.closeAndExpectCleanExit();
}

// Links put into Documents bring in the videos they lead to: one outside the home, one in a folder of
// Documents; a link that leads nowhere brings in nothing.
TEST(LibraryJourney, LinksInDocumentsBringInTheVideosTheyLeadTo) {
    JourneyHome home;
    journeyPassFirstRun(home);
    const std::string outside = processTemporaryPath("linked-videos").string();
    std::filesystem::create_directories(outside);
    std::filesystem::copy_file(mediaFixturePath(MediaFixture::MP4WithTags), outside + "/away.mp4",
                               std::filesystem::copy_options::overwrite_existing);
    JourneyApp app(home);
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    std::filesystem::create_directory(home.documents() + "/Kept");
    std::filesystem::copy_file(mediaFixturePath(MediaFixture::MKVH264AAC), home.documents() + "/Kept/movie.mkv");
    std::filesystem::create_symlink(outside + "/away.mp4", home.documents() + "/away.mp4");
    std::filesystem::create_symlink("Kept/movie.mkv", home.documents() + "/movie.mkv");
    std::filesystem::create_symlink(outside + "/gone.mp4", home.documents() + "/gone.mp4");
    ASSERT_TRUE(app.waitForPicture("a tile for each linked video", [](const UIRenderedPicture& picture) {
        return recentItemTiles(picture) == 2;
    }, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForStill());
    app.capture("recent-linked");
    EXPECT_FALSE(app.pictureHoldsWithin([](const UIRenderedPicture& picture) { return recentItemTiles(picture) > 2; },
                                        std::chrono::seconds(2)))
        << "the dangling link brought in an item";
    EXPECT_TRUE(std::filesystem::exists(outside + "/away.mp4"));
    app.closeAndExpectCleanExit();
    std::filesystem::remove_all(outside);
}

// A video a link leads to, replaced where it lies while the program runs, shows as the new video: its tile
// gives the new length at once, not only after the next launch.
TEST(LibraryJourney, ALinkedVideoReplacedWhereItLiesShowsItsNewLength) {
    JourneyHome home;
    journeyPassFirstRun(home);
    const std::string outside = processTemporaryPath("replaced-videos").string();
    std::filesystem::create_directories(outside);
    const std::string target = outside + "/clip.mp4";
    std::filesystem::copy_file(makeJourneyMP4("three-seconds.mp4", 3), target);
    JourneyApp app(home);
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    std::filesystem::create_symlink(target, home.documents() + "/clip.mp4");
    ASSERT_TRUE(app.waitForPicture("the linked video's tile", [](const UIRenderedPicture& picture) {
        return recentItemTiles(picture) == 1;
    }, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture before = app.capture("three-seconds");
    // Once the Documents folder has settled, only a watch on the target's own folder sees it change.
    ASSERT_TRUE(app.waitFor("the program to watch the folder that holds the link's video",
                            [&] { return app.watchesFolder(outside); }));

    // Replaced as a program saving a file does: written beside it, then moved over it.
    std::filesystem::copy_file(makeJourneyMP4("seven-seconds.mp4", 7), outside + "/clip.mp4.part");
    std::filesystem::rename(outside + "/clip.mp4.part", target);
    ASSERT_TRUE(app.waitForPicture("the tile's new length", [&](const UIRenderedPicture& picture) {
        return recentItemTiles(picture) == 1 && journey_picture::differingFraction(before, picture, kRecentFirstLength) > 0.02;
    }, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForStill());
    app.capture("seven-seconds");
    app.closeAndExpectCleanExit();
}

// An upload into the hub that the sending device never committed cannot be resumed after a relaunch (its
// id lived in memory): its megabyte in the temporary folder goes at launch.
TEST(LibraryJourney, AnUnfinishedUploadLeavesNothingAfterARelaunch) {
    JourneyHome home;
    journeyPassFirstRun(home);
    const std::filesystem::path uploads = std::filesystem::path(home.path()) / "tmp" / "HubUploads";
    std::filesystem::create_directories(uploads);
    const std::filesystem::path unfinished = uploads / "4F1C2D3E-unfinished";
    std::ofstream(unfinished, std::ios::binary) << std::string(1 << 20, 'x');
    JourneyApp app(home);
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitFor("the unfinished upload's file to go", [&] { return !std::filesystem::exists(unfinished); }));
    ASSERT_TRUE(app.waitForStill());
    app.capture("recent");
    app.closeAndExpectCleanExit();
}

TEST(LibraryJourney, AnItemRenamedThenDeletedAfterTheAlertIsCancelledOnce) {
    JourneyHome home;
    journeyPassFirstRun(home);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{mediaFixturePath(MediaFixture::MP4WithTags), "holiday.mp4"},
                                              {mediaFixturePath(MediaFixture::AVIMPEG4MP3), "old.avi"}}));
    const UIRenderedPicture before = app.capture("two-items");

    ASSERT_TRUE(app.tapAndSettle(kRecentFirstTileMore, "item-sheet"));
    ASSERT_TRUE(app.tapAndSettle(kItemSheetRename, "rename-form"));
    app.type("Trip");
    ASSERT_TRUE(app.tapAndSettle(kRenameConfirm, "renamed"));
    EXPECT_GT(journey_picture::differingFraction(before, app.picture(), kRecentFirstTitle), 0.015) << "the new title";
    EXPECT_EQ(recentItemTiles(app.picture()), 2u);

    ASSERT_TRUE(app.tapAndSettle(kRecentFirstTileMore, "item-sheet-again"));
    ASSERT_TRUE(app.tapAndSettle(kItemSheetDelete, "delete-alert"));
    ASSERT_TRUE(app.tapAndSettle({kAlertLeftButton, alertButtonRow(app.picture())}, "delete-cancelled"));
    EXPECT_EQ(recentItemTiles(app.picture()), 2u);
    ASSERT_TRUE(app.tapAndSettle(kRecentFirstTileMore, "item-sheet-third"));
    ASSERT_TRUE(app.tapAndSettle(kItemSheetDelete, "delete-alert-again"));
    app.tap({kAlertRightButton, alertButtonRow(app.picture())});
    ASSERT_TRUE(app.waitForPicture("one tile left", [](const UIRenderedPicture& picture) { return recentItemTiles(picture) == 1; }));
    ASSERT_TRUE(app.waitForStill());
    app.capture("deleted");
    EXPECT_TRUE(app.waitFor("the deleted video's file to go", [&] { return !std::filesystem::exists(home.documents() + "/old.avi"); }));
    EXPECT_TRUE(std::filesystem::exists(home.documents() + "/holiday.mp4"));
    app.closeAndExpectCleanExit();
}

TEST(LibraryJourney, AnItemSelectedWithALongPressAndDeletedFromTheSelectionBar) {
    JourneyHome home;
    journeyPassFirstRun(home);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{mediaFixturePath(MediaFixture::MP4WithTags), "holiday.mp4"}}));
    const UIRenderedPicture before = app.picture();
    ASSERT_TRUE(app.longPress(kRecentFirstTileBeside, "the selection bar", [&](const UIRenderedPicture& picture) {
        return journey_picture::differingFraction(before, picture, kSelectionBar) > 0.05;
    }));
    ASSERT_TRUE(app.waitForStill());
    app.capture("selected");
    app.tap(kSelectionBarDelete);
    ASSERT_TRUE(app.waitForPicture("the delete alert", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture alert = app.capture("delete-alert");
    app.tap({kAlertRightButton, alertButtonRow(alert)});
    ASSERT_TRUE(app.waitFor("the video's file to go", [&] { return !std::filesystem::exists(home.documents() + "/holiday.mp4"); }));
    ASSERT_TRUE(app.waitForStill());
    EXPECT_FALSE(showsAlert(app.capture("deleted")));
    app.closeAndExpectCleanExit();
}

// Selection mode on Recent veils the tiles that cannot be chosen (the offers) where they are drawn, not the
// page below them; after it the newest tile's Play button is as it was.
TEST(LibraryJourney, SelectionModeKeepsRecentsTilesAsTheyWere) {
    JourneyHome home;
    journeyPassFirstRun(home);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{mediaFixturePath(MediaFixture::MP4WithTags), "holiday.mp4"}}));
    const UIRenderedPicture before = app.capture("recent");
    ASSERT_TRUE(app.longPress(kRecentFirstTileBeside, "the selection bar", [&](const UIRenderedPicture& picture) {
        return journey_picture::differingFraction(before, picture, kSelectionBar) > 0.05;
    }));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture selecting = app.capture("selecting");
    app.tap(kSelectionBarCancel);
    ASSERT_TRUE(app.waitForChange("selection mode to end", selecting, kSelectionBar, 0.05));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture after = app.capture("after-selecting");
    // Below the first two offers, where the page shows.
    for (const JourneyRegion below : {JourneyRegion{12, 384, 140, 46}, JourneyRegion{168, 384, 140, 46}})
        EXPECT_LT(journey_picture::differingFraction(before, selecting, below), 0.02) << "a block under an offer's tile";
    EXPECT_LT(journey_picture::differingFraction(before, after, {8, 80, 140, 70}), 0.01) << "the Play button changed";
    EXPECT_LT(journey_picture::differingFraction(before, after), 0.01) << "Recent changed after selection mode";
    app.closeAndExpectCleanExit();
}

// A 4K video copied in gets its tile from a picture of the tile's size, whichever extractor makes it (the
// platform's for MP4, FFmpeg's for Matroska, the framework's for WMV): the artwork cache keeps the one
// extraction of the video's own size (scaled for every size asked) and, under the name of each size asked,
// a picture fitted into that size.
TEST(LibraryJourney, FourKVideosTilesAreStoredAtTheTilesSize) {
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"big.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p"},
        {"big.mkv", "-c:v mjpeg -pix_fmt yuvj420p -q:v 20"},
        {"big.wmv", "-c:v wmv2 -f asf"},
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [name, codecs] : kinds) {
        const std::string path = (processTemporaryFolder("library_journey") / name).string();
        ASSERT_EQ(std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=3840x2160:rate=10:duration=1 " +
                               codecs + " '" + path + "'").c_str()),
                  0);
        files.emplace_back(path, name);
    }
    JourneyHome home;
    journeyPassFirstRun(home);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, files));
    // Per source (the digest in the file name): its own-size extraction and its sized pictures.
    const auto cached = [&] {
        std::map<std::string, std::vector<std::string>> bySource;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(home.path() + "/Library/Caches/Images", error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("rdr_", 0) == 0 && name.size() > 36) bySource[name.substr(4, 32)].push_back(entry.path().string());
        }
        return bySource;
    };
    ASSERT_TRUE(app.waitFor("a sized picture of each video", [&] {
        const auto bySource = cached();
        return bySource.size() == kinds.size() && std::all_of(bySource.begin(), bySource.end(), [](const auto& source) {
                   return source.second.size() >= 2;
               });
    }, std::chrono::seconds(60)));
    ASSERT_TRUE(app.waitForStill());
    app.capture("recent-4k");
    app.closeAndExpectCleanExit();
    for (const auto& [digest, paths] : cached()) {
        std::size_t sized = 0;
        for (const std::string& path : paths) {
            const std::string name = std::filesystem::path(path).filename().string();
            SCOPED_TRACE(name);
            const auto [width, height] = imageFileSize(path);
            int askedWidth = 0, askedHeight = 0;
            if (std::sscanf(name.c_str(), "rdr_%*32[0-9A-F]_%dx%d.", &askedWidth, &askedHeight) == 2) {
                ++sized;
                // Fitted into the size asked, the video's aspect kept.
                EXPECT_LE(width, askedWidth);
                EXPECT_LE(height, askedHeight);
                EXPECT_TRUE(width == askedWidth || height == askedHeight);
            } else {
                EXPECT_EQ(width, 3840);
                EXPECT_EQ(height, 2160);
            }
        }
        EXPECT_GT(sized, 0u) << digest;
    }
}

}  // namespace
