// rtsp:// addresses of GStreamer's RTSP server on loopback go the app's road of the framework's
// media with the framework's real client kit and renderers installed as the app installs them:
// AAC sent as mpeg4-generic and as MP4A-LATM, over UDP and over interleaved TCP, and from a
// server that refuses UDP (the source sets the stream up again over TCP), plays to its end
// through the MPEG-4 audio renderer with the file's length and pitch in the WAV sink, and goes
// on where it paused after a pause over either transport, the TCP session set up after a refused
// UDP included; a stream of pictures that no renderer takes fails with an error within seconds
// instead of stalling.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZVortaneAsset.h"
#include "app/MediaPlayer/KZVortaneFrameworkClientKit.h"
#include "app/MediaPlayer/KZVortaneMediaPlayer.h"
#include "framework/net/platform/unix/unix_net.h"
#include "framework/wrapper/vx_preference_storage.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/audio/wav_test_reader.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/rtsp/loopback_rtsp_server.h"
#include "tests/support/rtsp/rtsp_server_process.h"
#include "tests/support/temporary_home.h"

namespace {

using rtsp_test::LoopbackRTSPServer;

class FrameworkRTSPRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = LoopbackRTSPServer::Shared(&why);
        if (!server)
            GTEST_SKIP() << "no loopback RTSP server: " << why;
        DispatchQueue::markMainThread();
        previousKit = vortane::installClientKit(KZVortaneFrameworkClientKit());
        KZVortaneMediaPlayer::registerEngine();
        wavPath = home.path() + "/rtsp-road.wav";
        setAudioSinkFactory([sinks = sinks, path = wavPath](const AudioSinkFormat& format) {
            auto made = std::make_shared<WavFileAudioSink>(format, path);
            std::lock_guard lock(sinks->mutex);
            sinks->last = made;
            return made;
        });
    }
    void TearDown() override
    {
        if (!server)
            return;
        UseTcpAlone(false);
        NSNotificationCenter::defaultCenter().removeObserver(this);
        if (controller)
            controller->setAsset(nullptr);
        setAudioSinkFactory(nullptr);
        vortane::installClientKit(std::move(previousKit));
    }
    // The framework's transport preferences, as the settings store them: interleaved TCP alone,
    // or the defaults.
    static void UseTcpAlone(bool bTcp)
    {
        auto defaults = NSUserDefaults::standardUserDefaults();
        const std::pair<const char*, const char*> transports[] = {{"AutoTransport", "0"},
                                                                   {"AttemptRTSPvMulticast", "0"},
                                                                   {"AttemptRTSPvUDP", "0"},
                                                                   {"AttemptRTSPvTCP", "1"},
                                                                   {"AttemptRTSPvHTTP", "0"}};
        for (const auto& [name, value] : transports) {
            const std::string key = VXPreferenceStorage::getDefaultsKeyForKDAKey(name);
            if (bTcp)
                defaults->setObject(Value(std::string(value)), key);
            else
                defaults->removeObjectForKey(key);
        }
    }
    // Sets the address up in a controller, plays it and waits for the finish notice; answers its reason.
    // `midway`, when given, runs once the clock has passed half a second.
    int PlayUntilFinished(const std::string& url, int seconds, const std::function<void()>& midway = {})
    {
        // The scheme alone chooses the framework's asset, without probing.
        KZAssetPtr asset = KZAsset::assetWithURL(NSURL::URLWithString(url), false);
        EXPECT_NE(std::dynamic_pointer_cast<KZVortaneAsset>(asset), nullptr);
        if (!asset)
            return -1;
        controller = KZMediaPlayerController::init();
        NSErrorPtr error;
        if (!controller->setAsset(asset, &error)) {
            finishError = error;
            return KZMediaPlayerPlaybackDidFinishReasonPlaybackError;
        }
        EXPECT_EQ(controller->activePlaybackPipeline(), 5);
        int finishReason = -1;
        NSNotificationCenter::defaultCenter().addObserver(
            this, KZMediaPlayerPlaybackDidFinishNotification, Value(std::static_pointer_cast<NSObject>(controller)),
            [this, &finishReason](const NSNotification& note) {
                if (auto found = note.userInfo.find(KZMediaPlayerPlaybackDidFinishReasonUserInfoKey); found != note.userInfo.end())
                    finishReason = int(found->second.integerValue());
                if (auto found = note.userInfo.find(KZMediaPlayerPlaybackDidFinishErrorUserInfoKey); found != note.userInfo.end())
                    finishError = found->second.asObjectOf<NSError>();
            });
        controller->play();
        if (midway) {
            const bool bPlaying = runMainRunLoopUntil(
                [&] { return finishReason >= 0 || controller->currentPlaybackTime() > 0.5; }, std::chrono::seconds(seconds));
            EXPECT_TRUE(bPlaying && finishReason < 0) << "finished (" << finishReason << ") before it played";
            midway();
        }
        const bool finished = runMainRunLoopUntil([&] { return finishReason >= 0; }, std::chrono::seconds(seconds));
        NSNotificationCenter::defaultCenter().removeObserver(this);
        EXPECT_TRUE(finished) << "state " << controller->playbackState() << " at " << controller->currentPlaybackTime();
        return finishReason;
    }
    // The sound in the WAV sink: about the fixture's length of tone at its pitch.
    void ExpectTheToneWasPlayed()
    {
        std::shared_ptr<WavFileAudioSink> played;
        {
            std::lock_guard lock(sinks->mutex);
            played = sinks->last;
        }
        ASSERT_NE(played, nullptr);
        controller->stop();
        played->close();
        const auto wav = readWavFile(wavPath);
        ASSERT_TRUE(wav.has_value());
        ASSERT_EQ(wav->bitsPerSample, 16);
        const std::vector<int16_t> samples = wav->samples<int16_t>();
        std::vector<int16_t> left;
        for (size_t i = 0; i < samples.size(); i += wav->channels)
            left.push_back(samples[i]);
        const auto loud = [](int16_t sample) { return std::abs(sample) > 1000; };
        const auto first = std::find_if(left.begin(), left.end(), loud);
        const auto last = std::find_if(left.rbegin(), left.rend(), loud).base();
        ASSERT_LT(first, last) << "no sound in " << left.size() << " samples";
        // A pause leaves a silence in the sink: quiet runs longer than 10 ms are not counted.
        const size_t longestQuiet = wav->sampleRate / 100;
        size_t crossings = 0, quiet = 0, silence = 0;
        for (auto it = first + 1; it < last; ++it) {
            crossings += (*(it - 1) < 0) != (*it < 0);
            quiet = loud(*it) ? 0 : quiet + 1;
            if (quiet == longestQuiet + 1)
                silence += quiet;
            else if (quiet > longestQuiet + 1)
                ++silence;
        }
        const double sounding = double(last - first - silence) / wav->sampleRate;
        const double expected = server->AacDurationMs() / 1000.0;
        EXPECT_GT(sounding, expected * 0.85);
        EXPECT_LT(sounding, expected * 1.1);
        EXPECT_NEAR(double(crossings) / 2 / sounding, server->AacToneHz(), 5);
    }

    LoopbackRTSPServer* server = nullptr;
    std::string why;
    TemporaryHome home{"framework-rtsp-road"};
    vortane::ClientKit previousKit;
    std::string wavPath;
    struct Sinks {
        std::mutex mutex;
        std::shared_ptr<WavFileAudioSink> last;
    };
    std::shared_ptr<Sinks> sinks = std::make_shared<Sinks>();
    std::shared_ptr<KZMediaPlayerController> controller;
    NSErrorPtr finishError;
};

// The mounts under "/tcp/" refuse every transport but interleaved TCP, which the preferences
// then ask for alone.
struct AacStream {
    const char* name;
    const char* path;
    // The preferences keep their defaults, UDP first: the server refuses it (461) and the
    // client falls back to interleaved TCP.
    bool bFallBack = false;
};

class FrameworkRTSPAacTest : public FrameworkRTSPRoadTest, public ::testing::WithParamInterface<AacStream> {};

INSTANTIATE_TEST_SUITE_P(Payloads, FrameworkRTSPAacTest,
                         ::testing::Values(AacStream{"Mpeg4GenericOverUdp", "/aac-generic"},
                                           AacStream{"Mpeg4GenericOverTcp", "/tcp/aac-generic"},
                                           AacStream{"LatmOverUdp", "/aac-latm"},
                                           AacStream{"LatmOverTcp", "/tcp/aac-latm"},
                                           AacStream{"Mpeg4GenericRefusedOverUdp", "/tcp/aac-generic", true}),
                         [](const ::testing::TestParamInfo<AacStream>& info) { return info.param.name; });

TEST_P(FrameworkRTSPAacTest, TheToneOfTheFilePlaysToItsEnd)
{
    UseTcpAlone(!GetParam().bFallBack && std::string(GetParam().path).rfind("/tcp/", 0) == 0);
    const uint32_t connectionsBefore = server->ConnectionsAccepted();
    EXPECT_EQ(PlayUntilFinished(server->URL(GetParam().path), 30), KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded)
        << (finishError ? finishError->localizedDescription() : "");
    // The refused session is given up and the stream set up again on a connection of its own.
    EXPECT_EQ(server->ConnectionsAccepted() - connectionsBefore, GetParam().bFallBack ? 2u : 1u);
    ExpectTheToneWasPlayed();
}

// Paused once the clock has passed half a second and played again a second and a half later, over
// UDP, over interleaved TCP and over the TCP session set up anew after the server refused UDP: the
// stream goes on where it paused, its tone is heard once, and it ends at its length.
class FrameworkRTSPPauseTest : public FrameworkRTSPRoadTest, public ::testing::WithParamInterface<AacStream> {};

INSTANTIATE_TEST_SUITE_P(Transports, FrameworkRTSPPauseTest,
                         ::testing::Values(AacStream{"Udp", "/aac-generic"}, AacStream{"Tcp", "/tcp/aac-generic"},
                                           AacStream{"TcpAfterUdpRefused", "/tcp/aac-generic", true}),
                         [](const ::testing::TestParamInfo<AacStream>& info) { return info.param.name; });

TEST_P(FrameworkRTSPPauseTest, APausedStreamGoesOnWhereItPausedAndEnds)
{
    UseTcpAlone(!GetParam().bFallBack && std::string(GetParam().path).rfind("/tcp/", 0) == 0);
    double pausedAt = 0;
    const int reason = PlayUntilFinished(server->URL(GetParam().path), 15, [&] {
        controller->pause();
        pausedAt = controller->currentPlaybackTime();
        runMainRunLoopUntil([] { return false; }, std::chrono::milliseconds(1500));
        EXPECT_NEAR(controller->currentPlaybackTime(), pausedAt, 0.1);
        controller->play();
    });
    EXPECT_EQ(reason, KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded)
        << (finishError ? finishError->localizedDescription() : "");
    EXPECT_GT(pausedAt, 0.4);
    ExpectTheToneWasPlayed();
}

// A play's clock starts at the stream's start: the first moving position of each of a few plays in
// a row, each from a server just started, over UDP and over interleaved TCP, lies within its first
// second.
class FrameworkRTSPTransportTest : public FrameworkRTSPRoadTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Transports, FrameworkRTSPTransportTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tcp" : "Udp"; });

TEST_P(FrameworkRTSPTransportTest, EachPlaysFirstMovingPositionIsWithinItsFirstSecond)
{
    UseTcpAlone(GetParam());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::string whyNot;
        rtsp_test::RTSPServerProcess fresh(RTSP_SERVER_PROCESS, &whyNot);
        ASSERT_NE(fresh.Port(), 0) << whyNot;
        KZAssetPtr asset = KZAsset::assetWithURL(
            NSURL::URLWithString(fresh.URL(GetParam() ? "/tcp/aac-generic" : "/aac-generic")), false);
        controller = KZMediaPlayerController::init();
        NSErrorPtr error;
        ASSERT_TRUE(controller->setAsset(asset, &error));
        controller->play();
        double first = 0;
        ASSERT_TRUE(runMainRunLoopUntil([&] { return (first = controller->currentPlaybackTime()) > 0; },
                                        std::chrono::seconds(10)));
        EXPECT_LT(first, 1.0);
        controller->setAsset(nullptr);
    }
}

// The server's process dies, or stops answering with its connections open, while the clip plays,
// over UDP and over interleaved TCP: playback ends with the network error within seconds of the
// lost connection or of the server's time-out, instead of a clock that runs on unreported.
struct LostServer {
    const char* name;
    bool bTcp;
    bool bFrozen;
    const char* error;
};

class FrameworkRTSPLostServerTest : public FrameworkRTSPRoadTest, public ::testing::WithParamInterface<LostServer> {};

INSTANTIATE_TEST_SUITE_P(Ways, FrameworkRTSPLostServerTest,
                         ::testing::Values(LostServer{"KilledUdp", false, false, "The connection to the server was lost."},
                                           LostServer{"KilledTcp", true, false, "The connection to the server was lost."},
                                           LostServer{"FrozenUdp", false, true, "The server did not answer in time."},
                                           LostServer{"FrozenTcp", true, true, "The server did not answer in time."}),
                         [](const ::testing::TestParamInfo<LostServer>& info) { return info.param.name; });

TEST_P(FrameworkRTSPLostServerTest, AServerLostMidClipEndsPlaybackWithANetworkError)
{
    std::string whyNot;
    rtsp_test::RTSPServerProcess lost(RTSP_SERVER_PROCESS, &whyNot);
    ASSERT_NE(lost.Port(), 0) << whyNot;
    UseTcpAlone(GetParam().bTcp);
    // The shortest server time-out the preferences allow, in seconds.
    constexpr int kServerTimeout = 5;
    NSUserDefaults::standardUserDefaults()->setObject(Value(std::to_string(kServerTimeout)),
                                                      VXPreferenceStorage::getDefaultsKeyForKDAKey("ServerTimeOut"));
    std::chrono::steady_clock::time_point lostAt;
    const int reason = PlayUntilFinished(lost.URL("/aac-generic"), 20, [&] {
        GetParam().bFrozen ? lost.Freeze() : lost.Kill();
        lostAt = std::chrono::steady_clock::now();
    });
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(VXPreferenceStorage::getDefaultsKeyForKDAKey("ServerTimeOut"));
    EXPECT_EQ(reason, KZMediaPlayerPlaybackDidFinishReasonPlaybackError);
    EXPECT_LT(std::chrono::steady_clock::now() - lostAt, std::chrono::seconds(GetParam().bFrozen ? kServerTimeout + 3 : 3));
    ASSERT_NE(finishError, nullptr);
    EXPECT_EQ(finishError->localizedDescription(), GetParam().error);
}

// A server that asks for Basic credentials: the address's own credentials answer it and the tone
// plays; wrong ones are refused with the not-allowed message, and no message shows the password.
TEST_F(FrameworkRTSPRoadTest, TheAddresssCredentialsAnswerTheServersBasicChallenge)
{
    LoopbackRTSPServer* secured = LoopbackRTSPServer::SharedWithBasicAuth(&why);
    ASSERT_NE(secured, nullptr) << why;
    const std::string address = "127.0.0.1:" + std::to_string(secured->Port());
    EXPECT_EQ(PlayUntilFinished("rtsp://viewer:secret@" + address + "/aac-generic", 30),
              KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded)
        << (finishError ? finishError->localizedDescription() : "");
    ExpectTheToneWasPlayed();
    controller->setAsset(nullptr);
    finishError = nullptr;
    EXPECT_EQ(PlayUntilFinished("rtsp://viewer:guess@" + address + "/aac-generic", 30),
              KZMediaPlayerPlaybackDidFinishReasonPlaybackError);
    ASSERT_NE(finishError, nullptr);
    EXPECT_EQ(finishError->localizedDescription(), "You are not allowed to play this media.");
    EXPECT_EQ(finishError->localizedDescription().find("guess"), std::string::npos);
}

TEST_F(FrameworkRTSPRoadTest, AStreamNoRendererTakesFailsWithAnErrorAtOnce)
{
    const size_t connectionsBefore = conn::connection_count();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PlayUntilFinished(server->URL("/h264"), 15), KZMediaPlayerPlaybackDidFinishReasonPlaybackError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_NE(finishError, nullptr);
    // The client kit's text for the no-renderer code, not the code's name.
    EXPECT_EQ(finishError->localizedDescription(), "This media contains a stream that cannot be played.");
    // The session's sockets go with it, the control connection that was still sending its
    // TEARDOWN as the network thread ended among them.
    controller->setAsset(nullptr);
    EXPECT_TRUE(runMainRunLoopUntil([&] { return conn::connection_count() == connectionsBefore; },
                                    std::chrono::seconds(5)))
        << conn::connection_count() << " connections, " << connectionsBefore << " before";
}

// A loopback port whose connects stay pending: its listening queue of one is kept full by a
// connection of its own, so the kernel drops a client's handshake and the client waits to retry.
class PendingConnectPort {
public:
    PendingConnectPort()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 0);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_unPort = ntohs(address.sin_port);
        m_filler = socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(connect(m_filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~PendingConnectPort()
    {
        close(m_filler);
        close(m_listener);
    }
    PendingConnectPort(const PendingConnectPort&) = delete;
    PendingConnectPort& operator=(const PendingConnectPort&) = delete;

    uint16_t Port() const { return m_unPort; }

private:
    int m_listener = -1;
    int m_filler = -1;
    uint16_t m_unPort = 0;
};

// An rtsp:// address closed within moments of being played, as a person who taps an address and
// at once goes back does: while its connect is still pending (a port whose handshake waits) and
// while its session is being set up (the loopback server). Nothing ends the program, and the
// session's connection goes with it.
TEST_F(FrameworkRTSPRoadTest, AnAddressClosedAsItOpensLeavesNoConnectionBehind)
{
    PendingConnectPort pending;
    const std::string addresses[] = {"rtsp://127.0.0.1:" + std::to_string(pending.Port()) + "/aac-generic",
                                     server->URL("/aac-generic")};
    for (const std::string& address : addresses) {
        for (int round = 0; round < 6; ++round) {
            const size_t connectionsBefore = conn::connection_count();
            controller = KZMediaPlayerController::init();
            NSErrorPtr error;
            ASSERT_TRUE(controller->setAsset(KZAsset::assetWithURL(NSURL::URLWithString(address), false), &error));
            controller->play();
            // Every other round closes at once; the rest once the connect has begun.
            if (round % 2)
                runMainRunLoopUntil([&] { return conn::connection_count() > connectionsBefore; }, std::chrono::seconds(2));
            controller->setAsset(nullptr);
            controller.reset();
            EXPECT_TRUE(runMainRunLoopUntil([&] { return conn::connection_count() == connectionsBefore; },
                                            std::chrono::seconds(5)))
                << address << ", round " << round << ": " << conn::connection_count() << " connections, "
                << connectionsBefore << " before";
        }
    }
}

} // namespace
