// A Kaldor movie made by the test (Vistrel pictures of rising grey, a Tarvel tone) goes the app's
// road of the framework's media with the framework's real client kit installed as the app installs
// it: the asset reads its metadata with the framework's reader, the player controller plays it
// through the framework engine and the framework's own player to its end, with the sound written
// to a WAV file and the pictures drawn on the video layer, and a thumbnail of the movie asked of the
// controller is the movie's key picture at that time. A Windows Media file made by ffmpeg plays the
// same road to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/ArtworkSupport/KZSandboxArtworkReader.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZSandboxArtworkURL.h"
#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZVortaneAsset.h"
#include "app/MediaPlayer/KZVortaneFrameworkClientKit.h"
#include "app/MediaPlayer/KZVortaneMediaPlayer.h"
#include "framework/clientkit/videolayer/video_layer.h"
#include "framework/clientkit/videolayer/video_layer_wrapper.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/audio/wav_test_reader.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_image.h"
#include "tests/support/kaldor_tone_stream.h"
#include "tests/support/kaldor_writer.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/python_http_server.h"
#include "tests/support/temporary_home.h"
#include "tests/support/vistrel/numbered_kaldor_movie.h"

namespace {

constexpr int kWidth = kNumberedKaldorWidth;
constexpr int kHeight = kNumberedKaldorHeight;
constexpr int kPictures = 40;
constexpr uint32_t kFrameMs = 100;
constexpr uint32_t kMovieMs = kPictures * kFrameMs;
constexpr double kToneHz = 440;

// Picture n is flat grey of luma 40 + 4 n.
int LumaOf(int n) { return 40 + 4 * n; }

// The grey a flat picture of that luma shows as RGB (studio range).
double GreyOf(int luma) { return (luma - 16) * 255.0 / 219.0; }

// The picture whose grey is nearest to the value.
int PictureNearest(double grey)
{
    int best = 0;
    for (int n = 1; n < kPictures; ++n)
        if (std::fabs(GreyOf(LumaOf(n)) - grey) < std::fabs(GreyOf(LumaOf(best)) - grey))
            best = n;
    return best;
}

void VideoPayloads(KaldorFileWriter& writer, uint32_t frameMs, uint32_t movieMs, size_t padding,
                   const NumberedVistrelLook& look)
{
    addNumberedVistrelStream(writer, int(movieMs / frameMs), frameMs, [](int n) { return uint8_t(LumaOf(n)); }, padding,
                             look);
}

// The grey ramp with its tone, or silent; padding bytes after each picture's data raise its rate.
KaldorFileWriter MovieWriter(bool withSound, uint32_t frameMs = kFrameMs, uint32_t movieMs = kMovieMs, size_t padding = 0,
                             const NumberedVistrelLook& look = {})
{
    KaldorFileWriter writer;
    writer.prop.duration = movieMs;
    writer.content = std::vector<std::string>{"Grey Ramp", "Mirovo", "", ""};
    VideoPayloads(writer, frameMs, movieMs, padding, look);
    if (withSound) {
        std::vector<KaldorPacket> audio = addKaldorToneStream(writer, 1, movieMs, kToneHz);
        writer.packets.insert(writer.packets.end(), audio.begin(), audio.end());
    }
    std::stable_sort(writer.packets.begin(), writer.packets.end(),
                     [](const KaldorPacket& a, const KaldorPacket& b) { return a.time < b.time; });
    return writer;
}

std::string WriteFile(const std::string& path, KaldorFileWriter& writer)
{
    const KaldorByteVector bytes = writer.Write();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out ? path : std::string();
}

std::string WriteMovie(const std::string& folder, bool withSound = true)
{
    KaldorFileWriter writer = MovieWriter(withSound);
    return WriteFile(folder + (withSound ? "/Grey Ramp.kd" : "/Silent Ramp.kd"), writer);
}

// What a command writes to its standard output.
std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[65536];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            out.append(chunk, got);
        ::pclose(pipe);
    }
    return out;
}

class FrameworkPlayerRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DispatchQueue::markMainThread();
        previousKit = vortane::installClientKit(KZVortaneFrameworkClientKit());
        KZVortaneMediaPlayer::registerEngine();
        wavPath = home.path() + "/framework-road.wav";
        setAudioSinkFactory([sinks = sinks, path = wavPath](const AudioSinkFormat& format) {
            auto made = std::make_shared<WavFileAudioSink>(format, path);
            std::lock_guard lock(sinks->mutex);
            sinks->last = made;
            return made;
        });
        moviePath = WriteMovie(home.path());
        ASSERT_FALSE(moviePath.empty());
    }
    void TearDown() override
    {
        NSNotificationCenter::defaultCenter().removeObserver(this);
        if (controller)
            controller->setAsset(nullptr);
        setAudioSinkFactory(nullptr);
        vortane::installClientKit(std::move(previousKit));
    }
    // Notes the reason and the error of the controller's finish notice, until the observer is removed.
    void WatchTheFinish(int& finishReason, NSErrorPtr& finishError)
    {
        NSNotificationCenter::defaultCenter().addObserver(
            this, KZMediaPlayerPlaybackDidFinishNotification, Value(std::static_pointer_cast<NSObject>(controller)),
            [&finishReason, &finishError](const NSNotification& note) {
                if (auto found = note.userInfo.find(KZMediaPlayerPlaybackDidFinishReasonUserInfoKey); found != note.userInfo.end())
                    finishReason = int(found->second.integerValue());
                if (auto found = note.userInfo.find(KZMediaPlayerPlaybackDidFinishErrorUserInfoKey); found != note.userInfo.end())
                    finishError = found->second.asObjectOf<NSError>();
            });
    }
    // The file's asset, loaded, set on a new controller.
    void OpenInTheController(const std::string& path)
    {
        KZAssetPtr asset = KZAsset::assetWithURL(NSURL::fileURLWithPath(path), true);
        NSErrorPtr error;
        asset->loadValuesSynchronouslyForKeys(std::nullopt, &error);
        ASSERT_EQ(error, nullptr) << error->localizedDescription();
        controller = KZMediaPlayerController::init();
        ASSERT_TRUE(controller->setAsset(asset, &error)) << (error ? error->localizedDescription() : "");
    }

    // Plays the controller's asset to its end; answers the picture of the movie (by its grey) that
    // each present of the video layer showed. The duration is checked within the tolerance.
    std::vector<int> PlayToTheEnd(uint32_t durationMs, double toleranceSeconds = 0.05)
    {
        auto layer = getGlobalVideoLayerWrapper()->getLayer();
        EXPECT_NE(layer, nullptr);
        if (!layer)
            return {};
        layer->setKeepsPresentedPicture(true);
        // As the window's layout sizes it: through the layer tree, then a layout pass.
        std::static_pointer_cast<CALayer>(layer)->setFrame(CGRectMake(0, 0, kWidth, kHeight));
        layer->layoutIfNeeded();
        std::vector<int> shown;
        uint64_t lastPresent = layer->presentCount();
        int finishReason = -1;
        NSErrorPtr finishError;
        WatchTheFinish(finishReason, finishError);
        controller->play();
        const bool finished = runMainRunLoopUntil(
            [&] {
                if (layer->presentCount() != lastPresent) {
                    lastPresent = layer->presentCount();
                    const GLLayerPicture picture = layer->copyPresentedPicture();
                    if (const uint8_t* pixel = picture.pixelAt(kWidth / 2, kHeight / 2))
                        shown.push_back(PictureNearest(pixel[1]));
                }
                return finishReason >= 0;
            },
            std::chrono::seconds(60));
        NSNotificationCenter::defaultCenter().removeObserver(this);
        EXPECT_TRUE(finished) << "state " << controller->playbackState() << " at " << controller->currentPlaybackTime();
        EXPECT_EQ(finishReason, KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded)
            << (finishError ? finishError->localizedDescription() : "");
        EXPECT_NEAR(controller->duration(), durationMs / 1000.0, toleranceSeconds);
        return shown;
    }

    // The tone reached the WAV file: about the media's length of sound at the tone's pitch.
    void ExpectTheToneWasPlayed(uint32_t durationMs)
    {
        auto played = Sink();
        ASSERT_NE(played, nullptr);
        controller->stop();
        played->close();
        const auto wav = readWavFile(wavPath);
        ASSERT_TRUE(wav.has_value());
        ASSERT_EQ(wav->bitsPerSample, 16);
        const std::vector<int16_t> samples = wav->samples<int16_t>();
        double energy = 0;
        for (int16_t sample : samples)
            energy += double(sample) * sample;
        EXPECT_GT(std::sqrt(energy / double(samples.size())), 0.05 * 32768);
        // The pitch over the sounding stretch of the first channel (silence before and after aside).
        std::vector<int16_t> left;
        for (size_t i = 0; i < samples.size(); i += wav->channels)
            left.push_back(samples[i]);
        const auto loud = [](int16_t sample) { return std::abs(sample) > 1000; };
        const auto first = std::find_if(left.begin(), left.end(), loud);
        const auto last = std::find_if(left.rbegin(), left.rend(), loud).base();
        ASSERT_LT(first, last);
        size_t crossings = 0;
        for (auto it = first + 1; it < last; ++it)
            crossings += (*(it - 1) < 0) != (*it < 0);
        const double sounding = double(last - first) / wav->sampleRate;
        EXPECT_GT(sounding, durationMs / 1000.0 * 0.8);
        EXPECT_NEAR(double(crossings) / 2 / sounding, kToneHz, 5);
    }
    // Plays the movie and seeks to each time in turn: the first picture presented after each seek is the
    // one given, and the time reported does not go back before the time sought.
    void PlayAndSeek(const NSURL& url, const std::vector<std::pair<double, int>>& seeks, double playFor = 0.3)
    {
        KZAssetPtr asset = KZAsset::assetWithURL(url, true);
        ASSERT_NE(asset, nullptr);
        NSErrorPtr error;
        asset->loadValuesSynchronouslyForKeys(std::nullopt, &error);
        ASSERT_EQ(error, nullptr) << error->localizedDescription();
        controller = KZMediaPlayerController::init();
        ASSERT_TRUE(controller->setAsset(asset, &error)) << (error ? error->localizedDescription() : "");
        auto layer = getGlobalVideoLayerWrapper()->getLayer();
        ASSERT_NE(layer, nullptr);
        layer->setKeepsPresentedPicture(true);
        // As the window's layout sizes it, also when no test before this one laid it out.
        std::static_pointer_cast<CALayer>(layer)->setFrame(CGRectMake(0, 0, kWidth, kHeight));
        layer->layoutIfNeeded();
        controller->play();
        ASSERT_TRUE(
            runMainRunLoopUntil([&] { return controller->currentPlaybackTime() >= playFor; }, std::chrono::seconds(20)));
        for (const auto& [target, picture] : seeks) {
            SCOPED_TRACE(target);
            const GLLayerPicture playing = layer->copyPresentedPicture();
            const uint8_t* playingPixel = playing.pixelAt(kWidth / 2, kHeight / 2);
            const int before = playingPixel ? PictureNearest(playingPixel[1]) : -10;
            controller->setCurrentPlaybackTime(target);
            uint64_t last = layer->presentCount();
            double lowest = 1e9;
            std::vector<int> shown;
            ASSERT_TRUE(runMainRunLoopUntil(
                [&] {
                    if (layer->presentCount() != last) {
                        last = layer->presentCount();
                        const GLLayerPicture presented = layer->copyPresentedPicture();
                        const uint8_t* pixel = presented.pixelAt(kWidth / 2, kHeight / 2);
                        // Pictures that the playback before the seek still presented are passed over.
                        const int number = pixel ? PictureNearest(pixel[1]) : -1;
                        if (!shown.empty() || number < before || number > before + 2) {
                            lowest = std::min(lowest, controller->currentPlaybackTime());
                            shown.push_back(number);
                        }
                    }
                    return shown.size() >= 3;
                },
                std::chrono::seconds(20)));
            // Each present is looked at: the first after the seek is the picture at the time sought.
            EXPECT_EQ(shown.front(), picture) << ::testing::PrintToString(shown);
            EXPECT_GE(lowest, target - 0.05);
        }
        controller->stop();
    }
    // The sink the framework's sound went to last.
    std::shared_ptr<WavFileAudioSink> Sink()
    {
        std::lock_guard lock(sinks->mutex);
        return sinks->last;
    }

    TemporaryHome home{"framework-player-road"};
    vortane::ClientKit previousKit;
    std::string wavPath;
    std::string moviePath;
    struct Sinks {
        std::mutex mutex;
        std::shared_ptr<WavFileAudioSink> last;
    };
    std::shared_ptr<Sinks> sinks = std::make_shared<Sinks>();
    std::shared_ptr<KZMediaPlayerController> controller;
};

TEST_F(FrameworkPlayerRoadTest, AKaldorMoviePlaysToItsEndWithSoundAndPicturesAndThumbnailsItsPictures)
{
    // The asset road: the extension picks the framework's asset, whose reader is the framework's.
    KZAssetPtr asset = KZAsset::assetWithURL(NSURL::fileURLWithPath(moviePath), true);
    ASSERT_NE(std::dynamic_pointer_cast<KZVortaneAsset>(asset), nullptr);
    NSErrorPtr error;
    asset->loadValuesSynchronouslyForKeys(std::nullopt, &error);
    ASSERT_EQ(error, nullptr) << error->localizedDescription();
    EXPECT_EQ(asset->title(), "Grey Ramp");
    EXPECT_NEAR(asset->duration(), kMovieMs / 1000.0, 0.01);
    EXPECT_EQ(asset->containerFileType(), KZContainerFileTypeKD);
    EXPECT_EQ(asset->videoCodec(), KZVideoCodecTW40);
    EXPECT_EQ(asset->audioCodec(), KZAudioCodecTarvel);
    EXPECT_EQ(asset->videoWidth(), unsigned(kWidth));
    EXPECT_EQ(asset->videoHeight(), unsigned(kHeight));

    controller = KZMediaPlayerController::init();
    ASSERT_TRUE(controller->setAsset(asset, &error)) << (error ? error->localizedDescription() : "");
    EXPECT_EQ(controller->activePlaybackPipeline(), 5);

    // A thumbnail at 2.2 s: the key frame at or before it (picture 20), no larger than asked.
    struct Thumbnail {
        std::mutex mutex;
        bool done = false;
        CGImageRef image;
        NSErrorPtr error;
    };
    auto thumbnail = std::make_shared<Thumbnail>();
    controller->requestThumbnailImageWithSize(
        CGSize{32, 24}, 2.2, KZMediaThumbnailTimeOptionExact,
        [thumbnail](double, const std::shared_ptr<UIImage>& image, double, const NSErrorPtr& error) {
            std::lock_guard lock(thumbnail->mutex);
            thumbnail->done = true;
            thumbnail->image = image ? image->CGImage() : nullptr;
            thumbnail->error = error;
        });
    ASSERT_TRUE(runMainRunLoopUntil(
        [&] {
            std::lock_guard lock(thumbnail->mutex);
            return thumbnail->done;
        },
        std::chrono::seconds(30)));
    {
        std::lock_guard lock(thumbnail->mutex);
        ASSERT_NE(thumbnail->image, nullptr) << (thumbnail->error ? thumbnail->error->localizedDescription() : "");
        EXPECT_LE(thumbnail->image->width(), 32u);
        EXPECT_LE(thumbnail->image->height(), 24u);
        const uint8_t* middle = thumbnail->image->data() + thumbnail->image->height() / 2 * thumbnail->image->bytesPerRow() +
                                thumbnail->image->width() / 2 * 4;
        EXPECT_EQ(PictureNearest(middle[1]), 20) << int(middle[0]) << " " << int(middle[1]) << " " << int(middle[2]);
        EXPECT_NEAR(middle[0], middle[2], 4);
    }

    // Played to the end, pictures of the movie on the layer in the movie's order.
    const std::vector<int> shown = PlayToTheEnd(kMovieMs);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << ::testing::PrintToString(shown);
    EXPECT_GE(std::set<int>(shown.begin(), shown.end()).size(), 5u) << ::testing::PrintToString(shown);
    EXPECT_EQ(controller->naturalSize().width, kWidth);
    EXPECT_EQ(controller->naturalSize().height, kHeight);
    ExpectTheToneWasPlayed(kMovieMs);
}

TEST_F(FrameworkPlayerRoadTest, AWindowsMediaFilePlaysToItsEndThroughTheFrameworkEngine)
{
    const std::string path = home.path() + "/Tone Card.wmv";
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=2 -f lavfi -i "
        "sine=frequency=440:sample_rate=44100:duration=2 -c:v wmv2 -c:a wmav2 -metadata title='Tone Card' -f asf '" +
        path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    KZAssetPtr asset = KZAsset::assetWithURL(NSURL::fileURLWithPath(path), true);
    ASSERT_NE(std::dynamic_pointer_cast<KZVortaneAsset>(asset), nullptr);
    NSErrorPtr error;
    asset->loadValuesSynchronouslyForKeys(std::nullopt, &error);
    ASSERT_EQ(error, nullptr) << error->localizedDescription();
    EXPECT_EQ(asset->title(), "Tone Card");
    EXPECT_EQ(asset->containerFileType(), KZContainerFileTypeWMV);
    EXPECT_EQ(asset->videoCodec(), KZVideoCodecWMV2);
    EXPECT_EQ(asset->audioCodec(), KZAudioCodec161);

    controller = KZMediaPlayerController::init();
    ASSERT_TRUE(controller->setAsset(asset, &error)) << (error ? error->localizedDescription() : "");
    EXPECT_EQ(controller->activePlaybackPipeline(), 5);
    // The container's own duration holds the encoder's last packet: a little over the two seconds.
    EXPECT_FALSE(PlayToTheEnd(2000, 0.1).empty());
    ExpectTheToneWasPlayed(2000);
}

// A movie of one picture a second, whose headers declare its true rates, shows each of its pictures at
// its time.
TEST_F(FrameworkPlayerRoadTest, AMovieOfOnePictureASecondShowsEveryPicture)
{
    KaldorFileWriter writer = MovieWriter(true, 1000);
    writer.declareTrueRates = true;
    const std::string path = WriteFile(home.path() + "/Slow Ramp.kd", writer);
    ASSERT_FALSE(path.empty());
    ASSERT_NO_FATAL_FAILURE(OpenInTheController(path));
    const std::vector<int> shown = PlayToTheEnd(kMovieMs);
    EXPECT_EQ(std::set<int>(shown.begin(), shown.end()), (std::set<int>{0, 1, 2, 3})) << ::testing::PrintToString(shown);
}

// A 720p movie whose pictures hold more bytes than a packet carries (rows of noise above the grey): the
// writer codes each in slices of a packet each, and the movie plays to its end with its pictures and
// its sound.
TEST_F(FrameworkPlayerRoadTest, AMovieOfPicturesLargerThanAPacketPlaysWithItsPictures)
{
    NumberedVistrelLook look;
    look.width = 1280;
    look.height = 720;
    look.keyInterval = 1;
    look.noisyRows = 4;
    KaldorFileWriter writer = MovieWriter(true, 800, kMovieMs, 0, look);
    std::map<uint32_t, size_t> pictureBytes;
    for (const KaldorPacket& packet : writer.packets) {
        if (packet.stream != 0)
            continue;
        pictureBytes[packet.time] += packet.payload.size();
        EXPECT_LE(packet.payload.size(), kKaldorLargestPayload);
    }
    for (const auto& [time, bytes] : pictureBytes)
        EXPECT_GT(bytes, kKaldorLargestPayload) << "picture at " << time;
    const std::string path = WriteFile(home.path() + "/Large Ramp.kd", writer);
    ASSERT_FALSE(path.empty());
    ASSERT_NO_FATAL_FAILURE(OpenInTheController(path));
    const std::vector<int> shown = PlayToTheEnd(kMovieMs);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << ::testing::PrintToString(shown);
    EXPECT_EQ(std::set<int>(shown.begin(), shown.end()), (std::set<int>{0, 1, 2, 3, 4})) << ::testing::PrintToString(shown);
    EXPECT_EQ(controller->naturalSize().width, 1280);
    ExpectTheToneWasPlayed(kMovieMs);
}

// The tiles of the framework's files in the document folder: the artwork reader's framework
// extractor, as the program installs it, gives the movie's poster picture and the WMV's.
TEST_F(FrameworkPlayerRoadTest, KaldorAndWindowsMediaFilesGetTheirTilesFromTheFramework)
{
    const std::string wmv = home.path() + "/Tile Card.wmv";
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=2 -c:v wmv2 "
        "-f asf '" + wmv + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    KZSandboxArtworkReader::setFrameworkImageGeneratorFactory(KZMakeFrameworkImageGenerator);
    for (const std::string& path : {moviePath, wmv}) {
        SCOPED_TRACE(path);
        KZSandboxArtworkReader reader(KZArtworkURLForMediaFileURL(NSURL::fileURLWithPath(path), false));
        const UIImagePtr tile = reader.posterImageForSize({});
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->CGImage()->width(), unsigned(path == wmv ? 64 : kWidth));
    }
    KZSandboxArtworkReader::setFrameworkImageGeneratorFactory(nullptr);
}

TEST_F(FrameworkPlayerRoadTest, AFileThatIsNotAMovieEndsPlaybackWithAnError)
{
    const std::string path = home.path() + "/Notes.kd";
    {
        std::ofstream text(path);
        text << "These are notes, not a movie.\n";
    }
    KZAssetPtr asset = KZAsset::assetWithURL(NSURL::fileURLWithPath(path), true);
    NSErrorPtr error;
    asset->loadValuesSynchronouslyForKeys(std::nullopt, &error);
    controller = KZMediaPlayerController::init();
    // Refused at load or set-up is as good as a playback that fails; a player that waits for
    // ever is not.
    if (!error && controller->setAsset(asset, &error)) {
        int finishReason = -1;
        NSErrorPtr finishError;
        WatchTheFinish(finishReason, finishError);
        controller->play();
        EXPECT_TRUE(runMainRunLoopUntil([&] { return finishReason >= 0; }, std::chrono::seconds(20)))
            << "state " << controller->playbackState();
        NSNotificationCenter::defaultCenter().removeObserver(this);
        EXPECT_EQ(finishReason, KZMediaPlayerPlaybackDidFinishReasonPlaybackError);
        ASSERT_NE(finishError, nullptr);
        EXPECT_FALSE(finishError->localizedDescription().empty());
    }
}

TEST_F(FrameworkPlayerRoadTest, AfterASeekTheTimeRunsOnFromTheTimeSoughtWithAndWithoutSound)
{
    for (const bool withSound : {true, false}) {
        SCOPED_TRACE(withSound ? "with sound" : "silent");
        const std::string path = withSound ? moviePath : WriteMovie(home.path(), false);
        ASSERT_NO_FATAL_FAILURE(OpenInTheController(path));
        controller->play();
        ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->currentPlaybackTime() >= 0.5; }, std::chrono::seconds(20)))
            << "state " << controller->playbackState() << " at " << controller->currentPlaybackTime();
        controller->setCurrentPlaybackTime(2.0);
        EXPECT_TRUE(runMainRunLoopUntil([&] { return controller->currentPlaybackTime() >= 2.8; }, std::chrono::seconds(20)))
            << "state " << controller->playbackState() << " at " << controller->currentPlaybackTime();
        controller->stop();
        controller->setAsset(nullptr);
    }
}

// A Windows Media file named .asf and a Windows Media audio file (.wma): no engine's extensions name
// them, and the framework's engine does not take them; they are refused at once as a format that
// cannot be played, in words a person reads.
TEST_F(FrameworkPlayerRoadTest, AsfAndWmaFilesAreRefusedAtOnceAsAFormatThatCannotBePlayed)
{
    const std::string asf = home.path() + "/Card.asf";
    const std::string wma = home.path() + "/Tone.wma";
    const std::string sine = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:a wmav2 -f asf '";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                           "testsrc=size=64x48:rate=10:duration=2 -c:v wmv2 " + sine + asf + "'").c_str()),
              0);
    ASSERT_EQ(std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y " + sine + wma + "'").c_str()), 0);
    for (const std::string& path : {asf, wma}) {
        SCOPED_TRACE(path);
        const NSURL url = NSURL::fileURLWithPath(path);
        KZAssetPtr asset = KZAsset::assetWithURL(url, true);
        ASSERT_NE(asset, nullptr);
        controller = KZMediaPlayerController::init();
        NSErrorPtr error;
        EXPECT_FALSE(controller->setAsset(asset, &error));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), KZMediaPlayerControllerErrorDomain);
        EXPECT_EQ(error->code(), KZMediaPlayerControllerErrorUnknownContent);
        EXPECT_EQ(error->userInfo().at(NSURLErrorKey), Value(url));
        EXPECT_EQ(error->localizedDescription(), "This video's format cannot be played.");
        controller->setAsset(nullptr);
    }
}

// Damaged files fail honestly: a movie whose data ends halfway ends there with the damaged-file
// error, not after playing silence up to its nominal length; a Windows Media file cut after its
// header fails instead of ending normally.
TEST_F(FrameworkPlayerRoadTest, AFileWhoseDataEndsEarlyEndsThereWithAnError)
{
    const std::string wmv = home.path() + "/Whole Card.wmv";
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=2 -f lavfi -i "
        "sine=frequency=440:sample_rate=44100:duration=2 -c:v wmv2 -c:a wmav2 -f asf '" + wmv + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto cut = [&](const std::string& from, const std::string& to, double fraction) {
        std::ifstream in(from, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bytes.resize(size_t(double(bytes.size()) * fraction));
        std::ofstream(to, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return to;
    };
    // A picture at 2 s in a packet of 40,000 bytes, more than a packet may hold: the movie plays up
    // to it, pictures and sound, then ends as damaged.
    KaldorFileWriter large = MovieWriter(true);
    for (KaldorPacket& packet : large.packets)
        if (packet.stream == 0 && packet.time == 2000) {
            packet.payload.resize(40000);
            packet.lengthOverride = uint16_t((packet.version == 1 ? 13 : 12) + 40000);
        }
    const std::string oversized = WriteFile(home.path() + "/Large Ramp.kd", large);
    // A longer movie plays to its own cut, wherever that lies.
    KaldorFileWriter longer = MovieWriter(true, 300, 12000);
    const std::string longMovie = WriteFile(home.path() + "/Long Ramp.kd", longer);
    // Pictures alone, cut within a packet's header and at a packet's end: no sound stream ends
    // at the cut.
    const std::string picturesOnly = WriteMovie(home.path(), false);
    KaldorFileWriter silent = MovieWriter(false);
    const std::string silentCopy = WriteFile(home.path() + "/Silent Copy.kd", silent);
    const auto cutAt = [&](const std::string& from, const std::string& to, size_t bytes) {
        std::ifstream in(from, std::ios::binary);
        std::vector<char> kept(bytes);
        in.read(kept.data(), std::streamsize(bytes));
        std::ofstream(to, std::ios::binary).write(kept.data(), std::streamsize(bytes));
        return to;
    };
    const size_t halfwayPacket = silent.packetOffsets[silent.packetOffsets.size() / 2];
    // Every whole packet up to the cut plays: the end lies within the last second of the data.
    const double kdSeconds = kMovieMs / 1000.0;
    const double wmvSeconds = 2.0;
    const struct {
        std::string path;
        double earliestEnd;
        double latestEnd;
    } cases[] = {
        {cut(moviePath, home.path() + "/Half Ramp.kd", 0.5), kdSeconds * 0.5 - 1, kdSeconds * 0.75},
        {cut(moviePath, home.path() + "/Most Ramp.kd", 0.99), kdSeconds * 0.99 - 1, kdSeconds + 0.1},
        {cut(wmv, home.path() + "/Header Card.wmv", 0.02), 0, 0.5},
        {cut(wmv, home.path() + "/Half Card.wmv", 0.5), wmvSeconds * 0.5 - 1, wmvSeconds * 0.75},
        {cut(wmv, home.path() + "/Most Card.wmv", 0.99), wmvSeconds * 0.99 - 1, wmvSeconds + 0.2},
        {oversized, 2.0 - 1, 3.0},
        {cut(longMovie, home.path() + "/Half Long Ramp.kd", 0.5), 12 * 0.5 - 1, 12 * 0.75},
        {cut(picturesOnly, home.path() + "/Half Silent Ramp.kd", 0.5), kdSeconds * 0.5 - 1, kdSeconds * 0.75},
        {cutAt(silentCopy, home.path() + "/Packet Silent Ramp.kd", halfwayPacket), kdSeconds * 0.5 - 1,
         kdSeconds * 0.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        KZAssetPtr asset = KZAsset::assetWithURL(NSURL::fileURLWithPath(c.path), true);
        ASSERT_NE(asset, nullptr);
        NSErrorPtr error;
        asset->loadValuesSynchronouslyForKeys(std::nullopt, &error);
        controller = KZMediaPlayerController::init();
        if (error || !controller->setAsset(asset, &error))
            continue;  // refused before playing: honest too
        int finishReason = -1;
        NSErrorPtr finishError;
        WatchTheFinish(finishReason, finishError);
        controller->play();
        double latest = 0;
        EXPECT_TRUE(runMainRunLoopUntil(
            [&] {
                latest = std::max(latest, controller->currentPlaybackTime());
                return finishReason >= 0;
            },
            std::chrono::seconds(30)));
        NSNotificationCenter::defaultCenter().removeObserver(this);
        EXPECT_EQ(finishReason, KZMediaPlayerPlaybackDidFinishReasonPlaybackError);
        EXPECT_GE(latest, c.earliestEnd);
        EXPECT_LE(latest, c.latestEnd);
        ASSERT_NE(finishError, nullptr);
        EXPECT_EQ(finishError->localizedDescription(), "The file is damaged: playback stopped where its data ends.");
        controller->stop();
        controller->setAsset(nullptr);
    }
}

// A server that goes away mid-file (it sends 60% of the bytes it declares, then closes): what
// arrived plays, then the lost connection ends playback as the network error it is, not as a
// damaged file.
TEST_F(FrameworkPlayerRoadTest, AServerLostMidFilePlaysWhatArrivedThenReportsTheLostConnection)
{
    const std::string wmv = home.path() + "/Long Card.wmv";
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=4 -f lavfi -i "
        "sine=frequency=440:sample_rate=44100:duration=4 -c:v wmv2 -c:a wmav2 -f asf '" + wmv + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    constexpr double kFraction = 0.6;
    for (const std::string& path : {moviePath, wmv}) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LoopbackCuttingServer server(bytes, size_t(double(bytes.size()) * kFraction));
        const std::string name = path == wmv ? "card.wmv" : "ramp.kd";
        KZAssetPtr asset = KZAsset::assetWithURL(NSURL::URLWithString(server.urlFor(name)), true);
        ASSERT_NE(asset, nullptr);
        NSErrorPtr error;
        asset->loadValuesSynchronouslyForKeys(std::nullopt, &error);
        ASSERT_EQ(error, nullptr) << error->localizedDescription();
        controller = KZMediaPlayerController::init();
        ASSERT_TRUE(controller->setAsset(asset, &error)) << (error ? error->localizedDescription() : "");
        int finishReason = -1;
        NSErrorPtr finishError;
        WatchTheFinish(finishReason, finishError);
        controller->play();
        double latest = 0;
        EXPECT_TRUE(runMainRunLoopUntil(
            [&] {
                latest = std::max(latest, controller->currentPlaybackTime());
                return finishReason >= 0;
            },
            std::chrono::seconds(30)));
        NSNotificationCenter::defaultCenter().removeObserver(this);
        EXPECT_EQ(finishReason, KZMediaPlayerPlaybackDidFinishReasonPlaybackError);
        // Within the last second of what arrived.
        EXPECT_GE(latest, kMovieMs / 1000.0 * kFraction - 1.0);
        ASSERT_NE(finishError, nullptr);
        EXPECT_EQ(finishError->localizedDescription(), "The connection to the server was lost.");
        controller->stop();
        controller->setAsset(nullptr);
    }
}

// A server killed mid-play (its connection closed, nobody listening any more), with and without byte
// ranges: what was fetched plays, then playback ends with the lost connection, not with a damaged file.
TEST_F(FrameworkPlayerRoadTest, AServerKilledMidPlayEndsWithTheLostConnection)
{
    const std::string wmv = home.path() + "/Killed Card.wmv";
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=4 -f lavfi -i "
        "sine=frequency=440:sample_rate=44100:duration=4 -c:v wmv2 -c:a wmav2 -f asf '" + wmv + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const std::string& path : {moviePath, wmv}) {
        for (const bool ranges : {false, true}) {
            SCOPED_TRACE(path + (ranges ? " with ranges" : " without ranges"));
            std::ifstream in(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // At 1.2 times the file's rate: the server is killed well before it has sent the whole file.
            auto server = std::make_unique<LoopbackPacedServer>(bytes, bytes.size() * 1200 / kMovieMs, ranges);
            const std::string name = path == wmv ? "card.wmv" : "ramp.kd";
            KZAssetPtr asset = KZAsset::assetWithURL(NSURL::URLWithString(server->urlFor(name)), true);
            ASSERT_NE(asset, nullptr);
            controller = KZMediaPlayerController::init();
            NSErrorPtr error;
            ASSERT_TRUE(controller->setAsset(asset, &error)) << (error ? error->localizedDescription() : "");
            int finishReason = -1;
            NSErrorPtr finishError;
            WatchTheFinish(finishReason, finishError);
            controller->play();
            const auto killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
            runMainRunLoopUntil([&] { return std::chrono::steady_clock::now() >= killAt || finishReason >= 0; },
                                std::chrono::seconds(5));
            server.reset();
            double latest = 0;
            EXPECT_TRUE(runMainRunLoopUntil(
                [&] {
                    latest = std::max(latest, controller->currentPlaybackTime());
                    return finishReason >= 0;
                },
                std::chrono::seconds(30)));
            // What was fetched played on after the server had gone.
            EXPECT_GT(latest, 1.0);
            NSNotificationCenter::defaultCenter().removeObserver(this);
            EXPECT_EQ(finishReason, KZMediaPlayerPlaybackDidFinishReasonPlaybackError);
            ASSERT_NE(finishError, nullptr);
            EXPECT_EQ(finishError->localizedDescription(), "The connection to the server was lost.");
            controller->stop();
            controller->setAsset(nullptr);
        }
    }
}

// Seeks in the movie (a key picture every 500 ms), onto key pictures and between them, back and
// forth: the pictures shown after the seek start at the time sought, and the time reported does
// not go back before it. The movie is local, or on Python's HTTP server, which has no byte
// ranges: seeks are served from what was fetched, and the file is asked for once.
class FrameworkPlayerSeekTest : public FrameworkPlayerRoadTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Sources, FrameworkPlayerSeekTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OverHttpWithoutRanges" : "Local";
                         });

TEST_P(FrameworkPlayerSeekTest, ASeekShowsThePictureAtTheTimeSought)
{
    std::unique_ptr<PythonHTTPServer> server;
    NSURL url = NSURL::fileURLWithPath(moviePath);
    if (GetParam()) {
        server = std::make_unique<PythonHTTPServer>(home.path());
        ASSERT_NE(server->port(), 0);
        url = NSURL::URLWithString(server->urlFor("Grey Ramp.kd"));
    }
    // Onto key pictures, between them, and between two pictures' times (the one shown then is
    // the one whose time has come).
    const std::vector<std::pair<double, int>> seeks = {{2.0, 20}, {3.0, 30}, {1.5, 15}, {2.7, 27},
                                                       {0.5, 5},  {2.25, 22}, {1.69, 16}};
    PlayAndSeek(url, seeks);
    if (server)
        EXPECT_EQ(server->requestsFor("/Grey Ramp.kd"), 1);
}

// Windows Media grey ramps made by ffmpeg, sought onto key pictures and between them: the first picture
// after each seek is the one ffmpeg's decoder gives at that time. A ramp of 10 pictures a second with a
// key picture every second, sought back and forth; and one of 5 a second with a key picture every 2 s,
// sought early in its play to 0.7 s before a key picture.
TEST_F(FrameworkPlayerRoadTest, AWindowsMediaSeekShowsThePictureAtTheTimeSought)
{
    struct Ramp {
        const char* name;
        int rate;
        int seconds;
        int keyInterval;
        const char* luma;
        double playFor;
        std::vector<double> targets;
    };
    const Ramp ramps[] = {
        {"Grey Ramp", 10, 4, 10, "40+4*N", 0.3, {2.7, 1.5, 3.2, 2.0, 1.05, 0.55}},
        {"Sparse Ramp", 25, 8, 50, "40+N", 1.2, {5.3}},
    };
    for (const Ramp& ramp : ramps) {
        SCOPED_TRACE(ramp.name);
        const std::string path = home.path() + "/" + ramp.name + ".wmv";
        const std::string command =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"color=c=black:size=64x48:rate=" +
            std::to_string(ramp.rate) + ":duration=" + std::to_string(ramp.seconds) +
            ",format=yuv420p,geq=lum='" + ramp.luma + "':cb=128:cr=128\" -f lavfi -i sine=frequency=440:sample_rate=44100:"
            "duration=" + std::to_string(ramp.seconds) + " -c:v wmv2 -g " + std::to_string(ramp.keyInterval) +
            " -sc_threshold 1000000000 -b:v 500k -c:a wmav2 -f asf '" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // ffmpeg's pictures with their times: the one at a time is the last that starts at or before it.
        const std::string lumas =
            CommandOutput("ffmpeg -nostdin -v error -i '" + path + "' -an -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
        const std::string times = CommandOutput(
            "ffprobe -v error -select_streams v -show_entries frame=pts_time -of csv=p=0 '" + path + "'");
        std::vector<double> starts;
        std::istringstream lines(times);
        for (std::string line; std::getline(lines, line);)
            starts.push_back(std::stod(line));
        constexpr size_t kPictureBytes = size_t(kWidth) * kHeight * 3;
        ASSERT_EQ(lumas.size(), starts.size() * kPictureBytes);
        const auto pictureAt = [&](double time) {
            size_t n = 0;
            while (n + 1 < starts.size() && starts[n + 1] <= time + 1e-6)
                ++n;
            const size_t middle = n * kPictureBytes + (size_t(kHeight / 2) * kWidth + kWidth / 2) * 3;
            return PictureNearest(uint8_t(lumas[middle + 1]));
        };
        std::vector<std::pair<double, int>> seeks;
        for (const double target : ramp.targets)
            seeks.emplace_back(target, pictureAt(target));
        PlayAndSeek(NSURL::fileURLWithPath(path), seeks, ramp.playFor);
    }
}

// A Windows Media file from a server that sends at about 1.3 times the file's rate, with and without
// byte ranges: its first picture shows and its time runs before the server has sent the whole file.
class FrameworkPlayerPacedServerTest : public FrameworkPlayerRoadTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Servers, FrameworkPlayerPacedServerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithRanges" : "WithoutRanges";
                         });

TEST_P(FrameworkPlayerPacedServerTest, AWindowsMediaFileStartsBeforeItHasAllArrived)
{
    constexpr int kSeconds = 10;
    const std::string path = home.path() + "/Paced Card.wmv";
    // Noisy pictures, so that the file's rate is the 2 Mbit/s its header declares.
    const std::string length = std::to_string(kSeconds);
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:"
                                "duration=" + length + ",noise=alls=30:allf=t -f lavfi -i sine=frequency=440:sample_rate=44100:"
                                "duration=" + length + " -c:v wmv2 -b:v 2M -c:a wmav2 -f asf '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoopbackPacedServer server(bytes, size_t(1.3 * double(bytes.size()) / kSeconds), GetParam());
    KZAssetPtr asset = KZAsset::assetWithURL(NSURL::URLWithString(server.urlFor("card.wmv")), true);
    ASSERT_NE(asset, nullptr);
    controller = KZMediaPlayerController::init();
    NSErrorPtr error;
    ASSERT_TRUE(controller->setAsset(asset, &error)) << (error ? error->localizedDescription() : "");
    auto layer = getGlobalVideoLayerWrapper()->getLayer();
    ASSERT_NE(layer, nullptr);
    std::static_pointer_cast<CALayer>(layer)->setFrame(CGRectMake(0, 0, kWidth, kHeight));
    layer->layoutIfNeeded();
    const uint64_t before = layer->presentCount();
    controller->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return layer->presentCount() > before || server.sentTheWholeFile(); },
                                    std::chrono::seconds(kSeconds * 2)));
    EXPECT_FALSE(server.sentTheWholeFile()) << "no picture before the whole file arrived";
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->currentPlaybackTime() > 0.2 || server.sentTheWholeFile(); },
                                    std::chrono::seconds(kSeconds * 2)));
    EXPECT_FALSE(server.sentTheWholeFile()) << "the time stood until the whole file arrived";
    controller->stop();
}

// A WMV's sound starts where FFmpeg's decoding of the same file starts, at the start of the media with its
// pictures: its sound packets, all with the one sequence number ffmpeg writes, are no gaps to be filled with
// silence while the decoder holds its first ones.
TEST_F(FrameworkPlayerRoadTest, AWindowsMediaFilesSoundStartsWithItsPictures)
{
    const std::string path = home.path() + "/Onset Card.wmv";
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=2 -f lavfi -i "
        "sine=frequency=440:sample_rate=44100:duration=2 -c:v wmv2 -c:a wmav2 -f asf '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto onset = [](const std::vector<int16_t>& samples, int channels, int rate) {
        for (size_t i = 0; i < samples.size(); i += channels)
            if (std::abs(samples[i]) > 1000)
                return double(i / channels) / rate;
        return -1.0;
    };
    const std::string decoded = home.path() + "/onset-ffmpeg.wav";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + path + "' -vn -c:a pcm_s16le '" +
                           decoded + "'").c_str()),
              0);
    const auto reference = readWavFile(decoded);
    ASSERT_TRUE(reference.has_value());
    const double expected = onset(reference->samples<int16_t>(), reference->channels, reference->sampleRate);
    ASSERT_GE(expected, 0);

    KZAssetPtr asset = KZAsset::assetWithURL(NSURL::fileURLWithPath(path), true);
    controller = KZMediaPlayerController::init();
    NSErrorPtr error;
    ASSERT_TRUE(controller->setAsset(asset, &error)) << (error ? error->localizedDescription() : "");
    EXPECT_FALSE(PlayToTheEnd(2000, 0.1).empty());
    auto played = Sink();
    ASSERT_NE(played, nullptr);
    controller->stop();
    played->close();
    const auto wav = readWavFile(wavPath);
    ASSERT_TRUE(wav.has_value());
    EXPECT_NEAR(onset(wav->samples<int16_t>(), wav->channels, wav->sampleRate), expected, 0.01);
}

// A movie at twice its link's rate plays what has arrived, then stands while its buffers refill: the
// controller reports the stand as stalled (the window shows "Buffering…") while its state stays playing,
// and play resumes after the rebuffer, long before the whole file is in.
TEST_F(FrameworkPlayerRoadTest, AMovieFasterThanItsLinkIsReportedStalledAndResumesAfterARebuffer)
{
    constexpr uint32_t kLongMs = 8000;
    KaldorFileWriter writer = MovieWriter(true, 200, kLongMs, 24000);
    writer.declareTrueRates = true;
    const std::string path = WriteFile(home.path() + "/Fast Ramp.kd", writer);
    ASSERT_FALSE(path.empty());
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoopbackPacedServer server(bytes, size_t(0.5 * double(bytes.size()) * 1000 / kLongMs), true);
    KZAssetPtr asset = KZAsset::assetWithURL(NSURL::URLWithString(server.urlFor("ramp.kd")), true);
    ASSERT_NE(asset, nullptr);
    controller = KZMediaPlayerController::init();
    NSErrorPtr error;
    ASSERT_TRUE(controller->setAsset(asset, &error)) << (error ? error->localizedDescription() : "");
    int finishReason = -1;
    NSErrorPtr finishError;
    WatchTheFinish(finishReason, finishError);
    controller->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->currentPlaybackTime() > 0.5 || finishReason >= 0; },
                                    std::chrono::seconds(20)));
    // Once the time runs: the stand is reported, with the time held there.
    double stalledAt = -1;
    const auto stalled = [&] { return (controller->loadState() & KZMediaLoadStateStalled) != 0; };
    EXPECT_TRUE(runMainRunLoopUntil(
        [&] {
            if (stalled())
                stalledAt = controller->currentPlaybackTime();
            return stalledAt >= 0 || server.sentTheWholeFile() || finishReason >= 0;
        },
        std::chrono::seconds(30)));
    ASSERT_GE(stalledAt, 0) << "no stall reported; the time stood at " << controller->currentPlaybackTime();
    EXPECT_FALSE(server.sentTheWholeFile());
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStatePlaying);
    EXPECT_LT(stalledAt, kLongMs / 1000.0 / 2);
    // The rebuffer ends with the buffers full again, and the time runs on, before the whole file is in.
    EXPECT_TRUE(runMainRunLoopUntil(
        [&] {
            return (!stalled() && controller->currentPlaybackTime() > stalledAt + 0.5) || server.sentTheWholeFile() ||
                   finishReason >= 0;
        },
        std::chrono::seconds(30)));
    EXPECT_FALSE(server.sentTheWholeFile()) << "play resumed only when the whole file was in";
    EXPECT_EQ(controller->loadState(), KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK);
    EXPECT_GT(controller->currentPlaybackTime(), stalledAt + 0.5);
    EXPECT_EQ(finishReason, -1) << (finishError ? finishError->localizedDescription() : "");
    NSNotificationCenter::defaultCenter().removeObserver(this);
    controller->stop();
}

// A 20 Mbit/s movie from a server whose link carries half as much again plays to its end without a
// stand: the network thread hands the HTTP file object what waits on the socket as fast as it comes.
TEST_F(FrameworkPlayerRoadTest, ATwentyMegabitMovieOverALinkThatCarriesItPlaysWithoutAStall)
{
    constexpr uint32_t kLongMs = 2000;
    constexpr uint32_t kFrameEveryMs = 10;
    // Padding to 25,000 bytes a picture, a hundred pictures a second: 2.5 MB/s with the tone.
    KaldorFileWriter writer = MovieWriter(true, kFrameEveryMs, kLongMs, 25000);
    writer.declareTrueRates = true;
    const std::string path = WriteFile(home.path() + "/Dense Ramp.kd", writer);
    ASSERT_FALSE(path.empty());
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double bitsPerSecond = 8.0 * double(bytes.size()) * 1000 / kLongMs;
    ASSERT_GE(bitsPerSecond, 20e6);
    LoopbackPacedServer server(bytes, size_t(1.5 * double(bytes.size()) * 1000 / kLongMs), true);
    KZAssetPtr asset = KZAsset::assetWithURL(NSURL::URLWithString(server.urlFor("dense.kd")), true);
    ASSERT_NE(asset, nullptr);
    controller = KZMediaPlayerController::init();
    NSErrorPtr error;
    ASSERT_TRUE(controller->setAsset(asset, &error)) << (error ? error->localizedDescription() : "");
    int finishReason = -1;
    NSErrorPtr finishError;
    WatchTheFinish(finishReason, finishError);
    controller->play();
    // Once the time runs, the controller never reports a stand until the end.
    double stalledAt = -1;
    const bool finished = runMainRunLoopUntil(
        [&] {
            if (stalledAt < 0 && controller->currentPlaybackTime() > 0 &&
                (controller->loadState() & KZMediaLoadStateStalled) != 0)
                stalledAt = controller->currentPlaybackTime();
            return finishReason >= 0;
        },
        std::chrono::milliseconds(4 * kLongMs + 20000));
    NSNotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_TRUE(finished) << "state " << controller->playbackState() << " at " << controller->currentPlaybackTime();
    EXPECT_EQ(finishReason, KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded)
        << (finishError ? finishError->localizedDescription() : "");
    EXPECT_LT(stalledAt, 0) << "stalled at " << stalledAt << " s";
    controller->stop();
}

}  // namespace
