// Files a user may put in the document folder that cannot be played, each turned into its asset as the
// importer does and handed to a player controller with the app's engines: every one says so, once, on
// the first play, and none claims to be playable.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "app/MediaPlayer/KZAVMediaPlayer.h"
#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZFFmpegMediaPlayer.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZMediaPlayerEngineFactory.h"
#include "app/MediaPlayer/KZMediaPlayerNotificationRecorder.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/process_temporary_paths.h"

namespace {

namespace fs = std::filesystem;

fs::path unplayableFolder() {
    return processTemporaryFolder("mirovo_unplayable");
}

// Each name is a file in the shared folder; a file left there under the same name is replaced,
// since an output stream opens with truncation. Empty contents still create the file, with a
// length of zero.
std::string writtenFile(const std::string& name, const std::string& contents) {
    const fs::path path = unplayableFolder() / name;
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before its path is handed on.
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
}

// An MP4 whose index is written at its end, cut to half its bytes: its tracks cannot be found.
std::string mp4CutBeforeItsIndex() {
    const fs::path path = unplayableFolder() / "cut.mp4";
    // The fixture itself stays whole, as only the copy is cut. Without the overwrite option a
    // cut.mp4 already in the folder would make copy_file throw.
    fs::copy_file(mediaFixturePath(MediaFixture::MP4WithTags), path, fs::copy_options::overwrite_existing);
    fs::resize_file(path, fs::file_size(path) / 2);
    return path.string();
}

std::string windowsMediaFile() {
    const fs::path path = unplayableFolder() / "clip.wmv";
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=10:duration=1 "
        "-f lavfi -i sine=frequency=440:duration=1 -c:v wmv2 -c:a wmav2 '" + path.string() + "'";
    // ADD_FAILURE records the failure and carries on, because the ASSERT macros return without a
    // value and cannot be used in a function that returns a string. The caller gets the path even
    // when no clip was made.
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "ffmpeg could not make the WMV file";
    return path.string();
}

// Each test starts with known engines in the three slots, and the makers found there come back
// when it ends. The engine table and the sink factory are shared by the process, so a test of this
// kind must not leave its own settings behind.
class UnplayableFilesTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        // Clearing a slot hands back the maker it held, kept here for TearDown. All three are
        // cleared before the two engines register, since clearing afterwards would remove them
        // again. The Vortane slot stays empty, which the Windows Media test relies on.
        savedPlatform_ = KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::AVPlayer, nullptr);
        savedFFmpeg_ = KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::FFmpeg, nullptr);
        savedFramework_ = KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::Vortane, nullptr);
        KZAVMediaPlayer::registerEngine();
        KZFFmpegMediaPlayer::registerEngine();
        setAudioSinkFactory([](const AudioSinkFormat& format) {
            return std::make_shared<WavFileAudioSink>(format, (unplayableFolder() / "sound.wav").string());
        });
    }
    void TearDown() override {
        setAudioSinkFactory(nullptr);
        KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::AVPlayer, savedPlatform_);
        KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::FFmpeg, savedFFmpeg_);
        KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::Vortane, savedFramework_);
    }

private:
    KZMediaPlayerEngineMaker savedPlatform_, savedFFmpeg_, savedFramework_;
};

TEST_F(UnplayableFilesTest, EachPostsItsFailureOnceOnTheFirstPlay) {
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"empty", writtenFile("empty.mp4", "")},
        {"text named as a movie", writtenFile("notes.mp4", "These are my notes, not a movie.\n")},
        {"MP4 cut before its index", mp4CutBeforeItsIndex()},
    };
    // A failed ASSERT in the body leaves the whole test, so the later cases do not run; a failed
    // EXPECT lets them go on. The trace adds the case's name to either message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KZAssetPtr asset = KZAsset::assetWithURL(NSURL::fileURLWithPath(c.path), true);
        ASSERT_TRUE(asset);
        auto controller = KZMediaPlayerController::init();
        // Both recorders exist before the asset is set, so a notification posted during setAsset
        // or play is counted too. They are tied to this controller, which is new for each case.
        KZMediaPlayerNotificationRecorder finishes({KZMediaPlayerPlaybackDidFinishNotification}, Value(controller));
        KZMediaPlayerNotificationRecorder loadStates({KZMediaPlayerLoadStateDidChangeNotification}, Value(controller));
        NSErrorPtr error;
        // Setting the asset must succeed even for an empty file: the failure is expected only from
        // play, through the finish notification, not through this error.
        ASSERT_TRUE(controller->setAsset(asset, &error));
        controller->play();
        ASSERT_TRUE(runMainRunLoopUntil([&] { return !finishes.notifications().empty(); }));
        // Whatever else was still on its way has arrived.
        runMainRunLoopUntil([] { return !DispatchQueue::mainQueueHasWork(); });
        // The count is taken after the main queue has emptied, so a second finish posted late
        // would show here as 2.
        ASSERT_EQ(finishes.notifications().size(), 1u);
        const ValueDictionary info = finishes.notifications().front().userInfo;
        EXPECT_EQ(info.at(KZMediaPlayerPlaybackDidFinishReasonUserInfoKey),
                  Value(KZMediaPlayerPlaybackDidFinishReasonPlaybackError));
        // This check is fatal because at() on the next line throws when the key is absent.
        ASSERT_NE(info.count(KZMediaPlayerPlaybackDidFinishErrorUserInfoKey), 0u);
        EXPECT_NE(info.at(KZMediaPlayerPlaybackDidFinishErrorUserInfoKey).asObjectOf<NSError>(), nullptr);
        // The load state is a set of bits, so only the playable one is masked out and tested.
        EXPECT_EQ(controller->loadState() & KZMediaLoadStatePlayable, 0);
        EXPECT_TRUE(loadStates.notifications().empty());
        controller->setAsset(nullptr);
    }
}

// The framework pipeline has no engine in this build: such a file is unknown content at once.
TEST_F(UnplayableFilesTest, AWindowsMediaFileIsUnknownContentWhileNoFrameworkEngineIsRegistered) {
    const NSURL url = NSURL::fileURLWithPath(windowsMediaFile());
    const KZAssetPtr asset = KZAsset::assetWithURL(url, true);
    ASSERT_TRUE(asset);
    auto access = asset->assetContentAccess();
    ASSERT_TRUE(access);
    // The refusal below means something only if the file is routed to the slot SetUp left empty;
    // with another pipeline an engine would be there to take it.
    ASSERT_EQ(access->playbackPipeline(), KZPlaybackPipelineVortane);
    auto controller = KZMediaPlayerController::init();
    NSErrorPtr error;
    // Unlike the files of the test above, this one is turned down by setAsset itself, so there is
    // no play and no run loop to wait on.
    EXPECT_FALSE(controller->setAsset(asset, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), KZMediaPlayerControllerErrorDomain);
    EXPECT_EQ(error->code(), KZMediaPlayerControllerErrorUnknownContent);
    EXPECT_EQ(error->userInfo().at(NSURLErrorKey), Value(url));
    EXPECT_EQ(controller->activePlaybackPipeline(), KZPlaybackPipelineUnknown);
}

}  // namespace
