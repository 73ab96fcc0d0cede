/*
 * Tests the music library against real files: which files become items, what their tags turn into,
 * how ids and asset URLs behave, and when changes are posted. Most library tests read either one
 * shared folder, built once from fixtureFiles(), or scratch folders of their own that TearDown()
 * removes. itemsByFile() reads a library and keys its items by relative path, so results can be
 * compared with the table. Notifications arrive through the main queue, so those tests have to
 * turn the run loop before they look at a count. The tests at the end need no library and check
 * predicates, media kinds and release dates on values made in memory.
 */
#include "platform/device/mp_media_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/device/library_item_files.h"
#include "platform/device/mp_media_file_description.h"
#include "platform/device/mp_media_item_artwork.h"
#include "platform/device/mp_media_query.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/camera_roll_fixtures.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/tagged_media_files.h"
#include "tests/support/temporary_home.h"

namespace fs = std::filesystem;

namespace {

// One music folder per test executable, made on first use: a file for each kind, a sub-folder, hidden
// entries and files that are no media.
struct FixtureFile {
    // Relative to fixtureFolder() and written with forward slashes, because the same text is
    // looked up as a key in the map from itemsByFile().
    const char* relativePath;
    TaggedMediaKind kind;
    std::map<std::string, std::string> tags;
    std::int64_t expectedMediaType;
};

// Both the files on disk and the expected results come from this table, so a new row is written,
// counted and checked without touching the tests. A row without a media_type tag, such as
// home.mov, covers the kind chosen from the file alone.
const std::vector<FixtureFile>& fixtureFiles() {
    static const std::vector<FixtureFile> files = {
        {"Videos/clip.m4v", TaggedMediaKind::Video,
         {{"media_type", "6"}, {"title", "Clip"}, {"artist", "Band"}, {"album", "Live"}, {"album_artist", "Band"},
          {"genre", "Rock"}, {"composer", "Writer"}, {"track", "3/12"}, {"disc", "1/2"}, {"compilation", "1"},
          {"date", "2013-05-04"}, {"comment", "Encore"}},
         MPMediaTypeMusicVideo},
        {"Videos/film.m4v", TaggedMediaKind::Video, {{"media_type", "9"}}, MPMediaTypeMovie},
        {"Videos/old film.mp4", TaggedMediaKind::Video, {{"media_type", "0"}}, MPMediaTypeMovie},
        {"Videos/episode.mp4", TaggedMediaKind::Video, {{"media_type", "10"}}, MPMediaTypeTVShow},
        {"Videos/lecture.m4v", TaggedMediaKind::Video, {{"media_type", "23"}}, MPMediaTypeVideoITunesU},
        {"Videos/cast.m4v", TaggedMediaKind::Video, {{"media_type", "21"}, {"album", "Weekly"}},
         MPMediaTypeVideoPodcast},
        {"home.mov", TaggedMediaKind::Video, {}, MPMediaTypeVideoUnclassified},
        {"Songs/song.m4a", TaggedMediaKind::Sound, {{"title", "Song"}, {"album", "Live"}}, MPMediaTypeMusic},
        {"Songs/book.m4a", TaggedMediaKind::Sound, {{"media_type", "2"}}, MPMediaTypeAudioBook},
        {"Songs/talk.m4a", TaggedMediaKind::Sound, {{"media_type", "21"}}, MPMediaTypePodcast},
    };
    return files;
}

const std::string& fixtureFolder() {
    // A static initialised by a lambda, so the files are written once and later tests reuse them.
    // Tests must not change this folder; those that need to alter files copy them out with
    // copyFixture().
    static const std::string folder = [] {
        const std::string path = processTemporaryPath("mirovo-music-folder").string();
        // Clears what an earlier run may have left, as a stray media file would show up as an
        // unexpected item.
        fs::remove_all(path);
        std::vector<TaggedMediaFile> files;
        for (const auto& file : fixtureFiles()) files.push_back({path + "/" + file.relativePath, file.kind, file.tags});
        // Neither this file nor the one in the hidden folder is in fixtureFiles(), so finding one
        // of them fails the comparison of the whole tree. The second is not hidden by its own
        // name, only by its folder's.
        files.push_back({path + "/.hidden.m4v", TaggedMediaKind::Video, {}});
        files.push_back({path + "/.Hidden Folder/inside.m4v", TaggedMediaKind::Video, {}});
        EXPECT_TRUE(writeTaggedMediaFiles(files));
        // An ofstream makes no folders, so these two are written after the media files have
        // brought the folder into being. The second has a media extension but no readable
        // contents, which shows that the extension alone does not make an item.
        std::ofstream(path + "/notes.txt") << "not media";
        std::ofstream(path + "/broken.mp4") << "not an MPEG-4 file";
        return path;
    }();
    return folder;
}

// A copy of a file of the fixture folder, folders made as needed.
bool copyFixture(const std::string& relativePath, const std::string& target) {
    fs::create_directories(fs::path(target).parent_path());
    // Overwriting lets a test put a fresh copy over an existing target; without the option
    // copy_file reports an existing file as an error.
    return fs::copy_file(fixtureFolder() + "/" + relativePath, target, fs::copy_options::overwrite_existing);
}

// Reads the library and gives its items by path below its folder, for example "Videos/clip.m4v".
// Two items that resolved to the same file would fall together into one entry.
std::map<std::string, MPMediaItemPtr> itemsByFile(MPMediaLibrary& library) {
    std::map<std::string, MPMediaItemPtr> items;
    auto all = library.allItems();
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a
    // function that has a result. A failed read therefore goes on with an empty list.
    EXPECT_TRUE(all);
    for (const auto& item : all.value_or(std::vector<MPMediaItemPtr>{})) {
        // An item does not name its file directly, so the path is found by resolving its asset
        // URL. This makes each caller test that lookup as well.
        const NSURL file = LibraryItemFiles::fileURLForItemURL(*item->valueForProperty(MPMediaItemPropertyAssetURL).asURL());
        items[fs::path(file.path()).lexically_relative(library.folderPath()).generic_string()] = item;
    }
    return items;
}

class MPMediaLibraryTest : public testing::Test {
protected:
    // The notification tests compare against the main thread and run its loop, so the thread
    // running the test has to be marked as main first.
    void SetUp() override { DispatchQueue::markMainThread(); }
    // Gives an empty folder. The process id in the name keeps test processes running side by side
    // out of each other's folders, and TearDown() also removes it when an ASSERT ends the test
    // early.
    std::string scratchFolder(const std::string& name) {
        const std::string path = testing::TempDir() + "/mirovo-music-" + name + "-" + std::to_string(getpid());
        fs::remove_all(path);
        fs::create_directories(path);
        scratch_.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const auto& path : scratch_) fs::remove_all(path);
    }
    std::vector<std::string> scratch_;
};

TEST_F(MPMediaLibraryTest, EveryMediaFileOfTheTreeWithItsKindHiddenAndOtherFilesLeftOut) {
    MPMediaLibrary library(fixtureFolder());
    const auto items = itemsByFile(library);
    std::vector<std::string> expected;
    for (const auto& file : fixtureFiles()) expected.push_back(file.relativePath);
    // The map hands out its keys in sorted order, so the expected names need the same order before
    // the two lists can be compared.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> found;
    for (const auto& [path, item] : items) found.push_back(path);
    EXPECT_EQ(found, expected);
    for (const auto& file : fixtureFiles()) {
        auto item = items.find(file.relativePath);
        // A missing file has already failed the list comparison above; skipping it lets the
        // remaining rows still be checked.
        if (item == items.end()) continue;
        EXPECT_EQ(item->second->mediaType(), file.expectedMediaType) << file.relativePath;
        EXPECT_EQ(item->second->valueForProperty(MPMediaItemPropertyIsCloudItem).integerValue(), 0);
        EXPECT_GT(item->second->valueForProperty(MPMediaItemPropertyPlaybackDuration).doubleValue(), 0.5);
    }
}

TEST_F(MPMediaLibraryTest, TaggedValuesNamedIdsAndTheFileNameAsFallbackTitle) {
    MPMediaLibrary library(fixtureFolder());
    const auto items = itemsByFile(library);
    // Checked up front because at() throws on a missing key, which would end the test with an
    // exception instead of a clear failure.
    ASSERT_TRUE(items.count("Videos/clip.m4v") && items.count("Songs/song.m4a") && items.count("home.mov") &&
                items.count("Videos/cast.m4v"));
    const MPMediaItem& clip = *items.at("Videos/clip.m4v");
    // One tag can fill two properties: "3/12" gives track number 3 and track count 12, and "1/2"
    // gives disc 1 of 2. The date 2013-05-04 becomes midnight UTC of that day, 1367625600 seconds.
    const std::map<std::string, Value> expected = {
        {MPMediaItemPropertyTitle, "Clip"},       {MPMediaItemPropertyArtist, "Band"},
        {MPMediaItemPropertyAlbumTitle, "Live"},  {MPMediaItemPropertyAlbumArtist, "Band"},
        {MPMediaItemPropertyGenre, "Rock"},       {MPMediaItemPropertyComposer, "Writer"},
        {MPMediaItemPropertyAlbumTrackNumber, 3}, {MPMediaItemPropertyAlbumTrackCount, 12},
        {MPMediaItemPropertyDiscNumber, 1},       {MPMediaItemPropertyDiscCount, 2},
        {MPMediaItemPropertyIsCompilation, true}, {MPMediaItemPropertyComments, "Encore"},
        {MPMediaItemPropertyReleaseDate, NSDate::dateWithTimeIntervalSince1970(1367625600)},
    };
    for (const auto& [property, value] : expected) EXPECT_EQ(clip.valueForProperty(property), value) << property;

    // Ids: the item's from its path, the others from the names, so equal names share them.
    EXPECT_EQ(clip.persistentID(), MPMediaFileItemProperties::persistentIDForText("item", "Videos/clip.m4v"));
    const MPMediaItem& song = *items.at("Songs/song.m4a");
    // Both files have the album "Live", but only the clip has an album artist, so the album's id
    // has to come from its title alone.
    EXPECT_EQ(song.valueForProperty(MPMediaItemPropertyAlbumPersistentID),
              clip.valueForProperty(MPMediaItemPropertyAlbumPersistentID));
    // Artist and album artist are both "Band" here, yet the ids differ: the kind of name takes
    // part in the id, not just its text.
    EXPECT_NE(clip.valueForProperty(MPMediaItemPropertyArtistPersistentID),
              clip.valueForProperty(MPMediaItemPropertyAlbumArtistPersistentID));
    // Without an artist tag there is no id at all, rather than one id shared by all files lacking
    // the tag.
    EXPECT_FALSE(song.valueForProperty(MPMediaItemPropertyArtistPersistentID));
    // The clip has an album too, but the album name serves as podcast title only for the podcast
    // below.
    EXPECT_FALSE(clip.valueForProperty(MPMediaItemPropertyPodcastTitle));
    EXPECT_EQ(items.at("Videos/cast.m4v")->valueForProperty(MPMediaItemPropertyPodcastTitle), Value("Weekly"));

    const MPMediaItem& home = *items.at("home.mov");
    EXPECT_EQ(home.valueForProperty(MPMediaItemPropertyTitle), Value("home"));
    // A missing compilation tag reads as false, not as an absent value.
    EXPECT_EQ(home.valueForProperty(MPMediaItemPropertyIsCompilation), Value(false));
    // The URL holds the file's extension and the id in decimal; the name and folder of the file do
    // not appear in it.
    EXPECT_EQ(home.valueForProperty(MPMediaItemPropertyAssetURL),
              Value(NSURL::URLWithString("ipod-library://item/item.mov?id=" + std::to_string(home.persistentID()))));
}

TEST_F(MPMediaLibraryTest, IdsDependOnlyOnTheRelativePath) {
    const std::string first = scratchFolder("ids-a");
    const std::string second = scratchFolder("ids-b");
    ASSERT_TRUE(copyFixture("home.mov", first + "/A/clip.m4v"));
    // The contents are the same in all three copies, so a difference between ids can only come
    // from the path.
    fs::copy(first + "/A", second + "/A");
    fs::copy(first + "/A/clip.m4v", second + "/A/other.m4v");
    MPMediaLibrary one(first);
    MPMediaLibrary two(second);
    // Both folders give A/clip.m4v the same id and so the same asset URL. Each library is resolved
    // right after its own read, and the second read has to win: otherwise the URL would lead into
    // the first folder and the key in b would start with "..".
    const auto a = itemsByFile(one);
    const auto b = itemsByFile(two);
    ASSERT_TRUE(a.count("A/clip.m4v") && b.count("A/clip.m4v") && b.count("A/other.m4v"));
    EXPECT_EQ(a.at("A/clip.m4v")->persistentID(), b.at("A/clip.m4v")->persistentID());
    EXPECT_NE(b.at("A/clip.m4v")->persistentID(), b.at("A/other.m4v")->persistentID());
}

TEST_F(MPMediaLibraryTest, AFolderThatCannotBeReadGivesNoItemsAnEmptyOneAnEmptyList) {
    const std::string empty = scratchFolder("empty");
    std::ofstream(empty + "/file") << "a file where the folder belongs";
    // No value means the folder could not be read, while an empty list means it was read and holds
    // no media. Callers have to keep the two apart.
    EXPECT_FALSE(MPMediaLibrary(empty + "/missing").allItems());
    EXPECT_FALSE(MPMediaLibrary(empty + "/file").allItems());
    // The folder still holds the text file made above, so it is empty of media rather than of
    // entries.
    auto none = MPMediaLibrary(empty).allItems();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    // Root reads folders whatever their permissions are, so this part would fail when the tests
    // run as root.
    if (geteuid() != 0) {
        fs::create_directories(empty + "/locked");
        fs::permissions(empty + "/locked", fs::perms::none);
        EXPECT_FALSE(MPMediaLibrary(empty + "/locked").allItems());
        // Gives the permissions back, as TearDown() could not open the locked folder to remove it.
        fs::permissions(empty + "/locked", fs::perms::owner_all);
    }
}

TEST_F(MPMediaLibraryTest, AProbeIsKeptWhileSizeAndModificationTimeStay) {
    const std::string folder = scratchFolder("probes");
    const std::string path = folder + "/clip.m4v";
    ASSERT_TRUE(copyFixture("Videos/clip.m4v", path));
    MPMediaLibrary library(folder);
    auto first = library.allItems();
    ASSERT_TRUE(first && first->size() == 1);
    EXPECT_EQ(first->front()->valueForProperty(MPMediaItemPropertyTitle), Value("Clip"));

    // Same size and time: the kept probe answers, the new contents are not read.
    const auto time = fs::last_write_time(path);
    const auto size = fs::file_size(path);
    // Replaces the video with as many 'x' bytes. Writing moves the modification time, so the old
    // one is set again afterwards.
    std::ofstream(path, std::ios::trunc) << std::string(size, 'x');
    fs::last_write_time(path, time);
    auto second = library.allItems();
    ASSERT_TRUE(second && second->size() == 1);
    // Compares pointers: the very same item object comes back, not an equal one built from a new
    // probe.
    EXPECT_EQ(second->front(), first->front());

    // Another time: probed again, and no longer media.
    fs::last_write_time(path, time + std::chrono::seconds(2));
    auto third = library.allItems();
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->empty());
    // The item from the first read still exists, but its URL no longer resolves once a later read
    // has dropped the file.
    EXPECT_FALSE(LibraryItemFiles::fileURLForItemURL(*first->front()->valueForProperty(MPMediaItemPropertyAssetURL).asURL()));
}

TEST_F(MPMediaLibraryTest, AssetURLsResolveThroughTheDefaultLibraryAlsoBeforeAnyRead) {
    const std::string folder = scratchFolder("resolve");
    ASSERT_TRUE(copyFixture("home.mov", folder + "/Sub/clip.m4v"));
    // The id is worked out from the relative path without asking a library, so that no read takes
    // place before the URL is resolved.
    const std::uint64_t id = MPMediaFileItemProperties::persistentIDForText("item", "Sub/clip.m4v");
    MPMediaLibrary::setDefaultMediaLibrary(std::make_shared<MPMediaLibrary>(folder));
    EXPECT_EQ(LibraryItemFiles::fileURLForItemURL(
                  NSURL::URLWithString("ipod-library://item/item.m4v?id=" + std::to_string(id))),
              NSURL::fileURLWithPath(folder + "/Sub/clip.m4v"));
    // In turn: an id that belongs to no file, no id, a number of 23 digits that does not fit into
    // 64 bits, and text that is no number. Each must give no file rather than a wrong one.
    for (const char* text : {"ipod-library://item/item.m4v?id=1", "ipod-library://item/item.m4v",
                             "ipod-library://item/item.m4v?id=99999999999999999999999", "ipod-library://item/item.m4v?id=x"}) {
        EXPECT_FALSE(LibraryItemFiles::fileURLForItemURL(NSURL::URLWithString(text))) << text;
    }
    // The default library is shared by the whole process, and its folder goes away in TearDown().
    MPMediaLibrary::setDefaultMediaLibrary(nullptr);
}

TEST_F(MPMediaLibraryTest, LastModificationDateIsTheNewestFileFolderOrChangeSeen) {
    const std::string folder = scratchFolder("dates");
    fs::create_directories(folder + "/Sub");
    ASSERT_TRUE(copyFixture("home.mov", folder + "/Sub/clip.m4v"));
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
    // The file, its folder and the root are all set back, since a single recent time among them
    // would be the newest and hide the others. This has to follow the copy, which itself updates
    // the folder's time.
    for (const char* path : {"/Sub/clip.m4v", "/Sub", ""}) fs::last_write_time(folder + path, old);
    MPMediaLibrary library(folder);
    const double oldSeconds = std::chrono::duration<double>(fs::file_time_type::clock::to_sys(old).time_since_epoch()).count();
    EXPECT_NEAR(library.lastModifiedDate().timeIntervalSince1970(), oldSeconds, 0.01);

    // Only the sub-folder becomes newer, by 3600 seconds, so a result taken from files alone or
    // from the root would miss it.
    fs::last_write_time(folder + "/Sub", old + std::chrono::hours(1));
    EXPECT_NEAR(library.lastModifiedDate().timeIntervalSince1970(), oldSeconds + 3600, 0.01);

    const NSDate before = NSDate::date();
    // Nothing on disk changes here; the moment of the noted change has to count by itself.
    library.noteLibraryChange();
    EXPECT_GE(library.lastModifiedDate(), before);
    // Lets the notification queued by the noted change run here and not in the middle of a later
    // test.
    runMainRunLoopUntil([] { return !DispatchQueue::mainQueueHasWork(); });
}

TEST_F(MPMediaLibraryTest, ChangesNotedTogetherPostOneNotificationOnTheMainQueue) {
    auto library = std::make_shared<MPMediaLibrary>(scratchFolder("notes"));
    int posted = 0;
    bool onMain = false;
    NSNotificationCenter::defaultCenter().addObserver(this, MPMediaLibraryDidChangeNotification, Value(library),
                                                      [&](const NSNotification&) {
                                                          ++posted;
                                                          onMain = DispatchQueue::isMainThread();
                                                      });
    // Both calls come before the run loop turns, so the second finds a notification still waiting
    // and adds none.
    library->noteLibraryChange();
    library->noteLibraryChange();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return posted > 0; }));
    // Empties the queue after the first notification, so that a second one would have been counted
    // before the comparison with 1.
    ASSERT_TRUE(runMainRunLoopUntil([] { return !DispatchQueue::mainQueueHasWork(); }));
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(onMain);
    // A change noted after the posting starts a new notification; joining must not swallow later
    // changes.
    library->noteLibraryChange();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return posted == 2; }));
    // The observer's block refers to local variables of this test, so it must be gone before they
    // are.
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(MPMediaLibraryTest, ChangesAnywhereInTheTreeArePostedWhileNotificationsAreGenerated) {
    const std::string folder = scratchFolder("watch");
    fs::create_directories(folder + "/Artist/Album");
    fs::create_directories(folder + "/.hidden");
    auto library = std::make_shared<MPMediaLibrary>(folder);
    int posted = 0;
    NSNotificationCenter::defaultCenter().addObserver(this, MPMediaLibraryDidChangeNotification, Value(library),
                                                      [&](const NSNotification&) { ++posted; });
    // Two begins and one end leave one begin open, so changes must still be posted: the calls are
    // counted, not switched on and off.
    library->beginGeneratingLibraryChangeNotifications();
    library->beginGeneratingLibraryChangeNotifications();
    library->endGeneratingLibraryChangeNotifications();

    // A file copied deep into the tree, then one into a folder made after watching began.
    const NSDate before = NSDate::date();
    ASSERT_TRUE(copyFixture("home.mov", folder + "/Artist/Album/clip.mov"));
    // Waits for more than zero and not for exactly one, as a copy makes several events (the file
    // is created, then closed after writing) that may be posted separately.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return posted > 0; }));
    EXPECT_GE(library->lastModifiedDate(), before);
    fs::create_directories(folder + "/Later");
    ASSERT_TRUE(runMainRunLoopUntil([&] { return posted > 1; }));
    // The count at this point is not fixed, so each further step compares with the count just
    // before it.
    const int seen = posted;
    // Succeeds only if the new folder got a watch of its own when its creation was noticed, since
    // inotify does not look into sub-folders.
    ASSERT_TRUE(copyFixture("home.mov", folder + "/Later/clip.mov"));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return posted > seen; }));
    const int afterLater = posted;
    // Removing a file is a change too.
    fs::remove(folder + "/Artist/Album/clip.mov");
    ASSERT_TRUE(runMainRunLoopUntil([&] { return posted > afterLater; }));

    // Once the last begin is ended, nothing more is posted.
    library->endGeneratingLibraryChangeNotifications();
    // Notifications already queued may still arrive after the last end; they are let through
    // before the count is taken.
    runMainRunLoopUntil([] { return !DispatchQueue::mainQueueHasWork(); });
    const int stopped = posted;
    ASSERT_TRUE(copyFixture("home.mov", folder + "/Later/other.mov"));
    // Here the wait is meant to run out: 300 milliseconds pass without a new notification although
    // a file was copied.
    EXPECT_FALSE(runMainRunLoopUntil([&] { return posted > stopped; }, std::chrono::milliseconds(300)));
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(MPMediaLibraryTest, TheFolderComesFromTheSettingElseTheUsersMusicFolder) {
    TemporaryHome home("music-folder-setting");
    const std::string user = scratchFolder("user");
    const char* savedHome = std::getenv("HOME");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string previousHome = savedHome ? savedHome : "";
    setenv("HOME", user.c_str(), 1);
    // Otherwise a configuration folder set in the environment could be used instead of the .config
    // folder below the new home.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(MPMediaLibrary::defaultFolderPath(), user + "/Music");

    fs::create_directories(user + "/.config");
    // The comment line and the entry for videos have to be skipped, and $HOME in the value has to
    // be replaced: "$HOME/Musik" becomes the user's folder followed by /Musik.
    std::ofstream(user + "/.config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                     << "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
                                                     << "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";
    EXPECT_EQ(MPMediaLibrary::defaultFolderPath(), user + "/Musik");

    // The setting wins although user-dirs.dirs still names another folder.
    NSUserDefaults::standardUserDefaults()->setObject(Value("/srv/music"), MPMediaLibraryFolderDefaultsKey);
    EXPECT_EQ(MPMediaLibrary::defaultFolderPath(), "/srv/music");
    setenv("HOME", previousHome.c_str(), 1);
}

TEST_F(MPMediaLibraryTest, FilesWithAnAttachedPictureCarryItAsTheirArtwork) {
    const std::string folder = processTemporaryPath("mirovo-music-artwork").string();
    fs::remove_all(folder);
    copyMediaFixtureTo(MediaFixture::M4AWithCover, folder + "/cover.m4a");
    copyMediaFixtureTo(MediaFixture::M4A, folder + "/plain.m4a");
    MPMediaLibrary library(folder);
    auto items = itemsByFile(library);
    // Stops here if a file is missing, because operator[] below would insert a null item and the
    // test would then dereference it.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(items["plain.m4a"]->valueForProperty(MPMediaItemPropertyArtwork));
    auto artwork = items["cover.m4a"]->valueForProperty(MPMediaItemPropertyArtwork).asObjectOf<MPMediaItemArtwork>();
    ASSERT_TRUE(artwork);
    EXPECT_EQ(artwork->bounds(), CGRectMake(0, 0, kMediaFixtureWidth, kMediaFixtureHeight));
    UIImagePtr fitted = artwork->imageWithSize({80, 80});
    ASSERT_TRUE(fitted);
    // The picture keeps its proportions inside the square asked for: the width fills 80 and the
    // height comes to 60.
    EXPECT_EQ(fitted->pixelWidth(), 80u);
    EXPECT_EQ(fitted->pixelHeight(), 60u);
    // An empty size asks for the picture in its own size.
    UIImagePtr own = artwork->imageWithSize({});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->pixelWidth(), static_cast<std::uint32_t>(kMediaFixtureWidth));
    // Artwork can be made for a file without a picture; the lack shows only when the image is
    // asked for.
    EXPECT_FALSE(MPMediaItemArtwork(folder + "/plain.m4a").imageWithSize({80, 80}));
    fs::remove_all(folder);
}

TEST(MPMediaPropertyPredicateTest, ComparisonsAsTheLibraryQueriesMakeThem) {
    // Has neither an artist nor a cloud flag, which lets the cases below show how absent values
    // compare.
    const MPMediaItem item(ValueDictionary{{MPMediaItemPropertyMediaType, Value(MPMediaTypeMusicVideo)},
                                           {MPMediaItemPropertyPersistentID, Value(static_cast<long long>(-1))},
                                           {MPMediaItemPropertyTitle, Value("Live at Home")}});
    struct Case {
        Value value;
        const char* property;
        MPMediaPredicateComparison comparison;
        bool matches;
    };
    // Media types match when they share a bit, so a music video equals "any video". An id of -1
    // equals the unsigned 0xFFFFFFFFFFFFFFFF, as both have the same 64 bits. An absent cloud flag
    // counts as false. Equality of text minds case, so "live" fails, while "AT HO" is found within
    // "Live at Home"; an absent artist contains nothing.
    const std::vector<Case> cases = {
        {Value(MPMediaTypeAnyVideo), MPMediaItemPropertyMediaType, MPMediaPredicateComparisonEqualTo, true},
        {Value(MPMediaTypeAnyAudio), MPMediaItemPropertyMediaType, MPMediaPredicateComparisonEqualTo, false},
        {Value(false), MPMediaItemPropertyIsCloudItem, MPMediaPredicateComparisonEqualTo, true},
        {Value(true), MPMediaItemPropertyIsCloudItem, MPMediaPredicateComparisonEqualTo, false},
        {Value(0xFFFFFFFFFFFFFFFFull), MPMediaItemPropertyPersistentID, MPMediaPredicateComparisonEqualTo, true},
        {Value(1), MPMediaItemPropertyPersistentID, MPMediaPredicateComparisonEqualTo, false},
        {Value("Live at Home"), MPMediaItemPropertyTitle, MPMediaPredicateComparisonEqualTo, true},
        {Value("live"), MPMediaItemPropertyTitle, MPMediaPredicateComparisonEqualTo, false},
        {Value("AT HO"), MPMediaItemPropertyTitle, MPMediaPredicateComparisonContains, true},
        {Value("Live"), MPMediaItemPropertyArtist, MPMediaPredicateComparisonContains, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MPMediaPropertyPredicate::predicateWithValue(c.value, c.property, c.comparison)->evaluateWithItem(item),
                  c.matches)
            << c.property << " " << c.value;
    }
    EXPECT_TRUE(MPMediaItem::canFilterByProperty(MPMediaItemPropertyIsCloudItem));
    EXPECT_FALSE(MPMediaItem::canFilterByProperty(MPMediaItemPropertyArtwork));
}

TEST_F(MPMediaLibraryTest, AQueryKeepsTheItemsEveryPredicateAccepts) {
    auto library = std::make_shared<MPMediaLibrary>(fixtureFolder());
    MPMediaQuery query(library);
    query.addFilterPredicate(MPMediaPropertyPredicate::predicateWithValue(Value(false), MPMediaItemPropertyIsCloudItem));
    query.addFilterPredicate(MPMediaPropertyPredicate::predicateWithValue(Value(MPMediaTypeAnyVideo), MPMediaItemPropertyMediaType));
    auto items = query.items();
    ASSERT_TRUE(items);
    std::size_t videos = 0;
    // Counted from the table, so the expected number follows when rows are added.
    for (const auto& file : fixtureFiles()) videos += (file.expectedMediaType & MPMediaTypeAnyVideo) ? 1 : 0;
    EXPECT_EQ(items->size(), videos);
    for (const auto& item : *items) EXPECT_TRUE(item->mediaType() & MPMediaTypeAnyVideo);
    // A folder that cannot be read gives no value through the query too, not an empty selection.
    EXPECT_FALSE(MPMediaQuery(std::make_shared<MPMediaLibrary>(fixtureFolder() + "/missing")).items());
}

TEST(MPMediaFileItemPropertiesTest, KindsFromTheTags) {
    struct Case {
        bool video;
        std::map<std::string, std::string> tags;
        std::int64_t type;
    };
    // A known media_type goes before the podcast tag, so 6 with podcast 1 stays a music video. A
    // podcast tag of "0" counts as not set. The same number depends on the streams: 6 means a
    // music video only with video, and plain music without.
    const std::vector<Case> cases = {
        {true, {}, MPMediaTypeVideoUnclassified},
        {true, {{"media_type", "1"}}, MPMediaTypeVideoUnclassified},
        {true, {{"podcast", "1"}}, MPMediaTypeVideoPodcast},
        {true, {{"media_type", "6"}, {"podcast", "1"}}, MPMediaTypeMusicVideo},
        {false, {{"podcast", "1"}}, MPMediaTypePodcast},
        {false, {{"podcast", "0"}}, MPMediaTypeMusic},
        {false, {{"media_type", "23"}}, MPMediaTypeAudioITunesU},
        {false, {{"media_type", "6"}}, MPMediaTypeMusic},
    };
    for (const auto& c : cases) {
        MPMediaFileDescription file;
        file.hasVideo = c.video;
        file.hasAudio = true;
        file.tags = c.tags;
        EXPECT_EQ(MPMediaFileItemProperties::mediaTypeForFile(file), c.type);
    }
}

TEST(MPMediaFileItemPropertiesTest, ReleaseDatesFromDateTags) {
    // Missing parts become the first: "2013" is 1 January and "2013-05" is 1 May. A time of day is
    // dropped, so 10:00 gives midnight. With month 13 and day 40 only the year is kept. Fewer than
    // four digits, text before the year and the year 0012 give no date.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"2013", 1356998400}, {"2013-05", 1367366400}, {"2013-05-04T10:00:00Z", 1367625600},
        {"2013-13-40", 1356998400}, {"201", std::nullopt}, {"May 2013", std::nullopt}, {"0012", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        auto date = MPMediaFileItemProperties::releaseDateFromTag(text);
        // Ends the test on a mismatch, so that *seconds below is read only when it holds a value.
        ASSERT_EQ(date.has_value(), seconds.has_value()) << text;
        if (date) {
            // Exact comparison is fine here, since a double holds whole seconds of this size
            // without rounding.
            EXPECT_EQ(date->timeIntervalSince1970(), *seconds) << text;
        }
    }
}

}  // namespace
