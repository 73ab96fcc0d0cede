// A Windows Media file made by ffmpeg, played by the player controller through the framework's
// engine from a scripted loopback server that misbehaves in one way per row: access refused,
// redirects that never end and twenty that do, a connection cut mid-file whose ranged request for
// the rest is answered from the byte asked or from the file's first byte, a Content-Length shorter
// than the body.
// Each row ends as a person would see it: played to its end, or stopped with a text that says
// what the server did, never with a damaged file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZVortaneAsset.h"
#include "app/MediaPlayer/KZVortaneFrameworkClientKit.h"
#include "app/MediaPlayer/KZVortaneMediaPlayer.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/loopback_scripted_server.h"
#include "tests/support/temporary_home.h"

namespace {

// What one request asked: its path and the first byte of its range (0 without one).
struct AskedFor {
    std::string path;
    size_t from = 0;
    bool ranged = false;
};

AskedFor ParseRequest(const std::string& request)
{
    AskedFor asked;
    const size_t space = request.find(' ');
    const size_t end = request.find(' ', space + 1);
    if (space != std::string::npos && end != std::string::npos)
        asked.path = request.substr(space + 1, end - space - 1);
    if (const size_t range = request.find("\r\nRange:"); range != std::string::npos) {
        const size_t bytes = request.find("bytes=", range);
        asked.ranged = bytes != std::string::npos;
        asked.from = asked.ranged ? std::strtoull(request.c_str() + bytes + 6, nullptr, 10) : 0;
    }
    return asked;
}

std::string Answer(const std::string& status, const std::vector<std::string>& headers, const std::string& body = {})
{
    std::string text = "HTTP/1.1 " + status + "\r\n";
    for (const std::string& header : headers)
        text += header + "\r\n";
    return text + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The file as a plain server sends it: 206 from the byte asked, 200 without a range.
std::string FileAnswer(const std::string& file, const AskedFor& asked)
{
    if (!asked.ranged)
        return Answer("200 OK", {"Content-Type: video/x-ms-wmv", "Accept-Ranges: bytes"}, file);
    const size_t from = std::min(asked.from, file.size());
    return Answer("206 Partial Content",
                  {"Content-Type: video/x-ms-wmv",
                   "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(file.size() - 1) + "/" +
                       std::to_string(file.size())},
                  file.substr(from));
}

// One row: how the server answers a request, and how playback ends.
struct MisbehavingServer {
    const char* name;
    std::function<std::string(const std::string& file, const AskedFor& asked)> answer;
    int reason;
    const char* text;
    // The first answer sends the whole file's length and only its first half, then closes.
    bool bCutFirst = false;
};

class FrameworkMisbehavingServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string command =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=2 -f lavfi -i "
            "sine=frequency=440:sample_rate=44100:duration=2 -c:v wmv2 -c:a wmav2 -f asf '" + WmvPath() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static std::string WmvPath() { return std::string(::testing::TempDir()) + "/misbehaving-card.wmv"; }
    void SetUp() override
    {
        DispatchQueue::markMainThread();
        previousKit = vortane::installClientKit(KZVortaneFrameworkClientKit());
        KZVortaneMediaPlayer::registerEngine();
        setAudioSinkFactory([path = home.path() + "/misbehaving.wav"](const AudioSinkFormat& format) {
            return std::make_shared<WavFileAudioSink>(format, path);
        });
        std::ifstream in(WmvPath(), std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(file.empty());
    }
    void TearDown() override
    {
        NSNotificationCenter::defaultCenter().removeObserver(this);
        if (controller)
            controller->setAsset(nullptr);
        setAudioSinkFactory(nullptr);
        vortane::installClientKit(std::move(previousKit));
    }
    // Plays the address until the finish notice; answers its reason, with the error's text in `text`.
    int PlayUntilFinished(const std::string& url, std::string& text)
    {
        KZAssetPtr asset = KZAsset::assetWithURL(NSURL::URLWithString(url), false);
        EXPECT_NE(std::dynamic_pointer_cast<KZVortaneAsset>(asset), nullptr);
        if (!asset)
            return -1;
        controller = KZMediaPlayerController::init();
        NSErrorPtr error;
        if (!controller->setAsset(asset, &error)) {
            text = error ? error->localizedDescription() : "";
            return KZMediaPlayerPlaybackDidFinishReasonPlaybackError;
        }
        int reason = -1;
        NSNotificationCenter::defaultCenter().addObserver(
            this, KZMediaPlayerPlaybackDidFinishNotification, Value(std::static_pointer_cast<NSObject>(controller)),
            [&reason, &text](const NSNotification& note) {
                if (auto found = note.userInfo.find(KZMediaPlayerPlaybackDidFinishReasonUserInfoKey); found != note.userInfo.end())
                    reason = int(found->second.integerValue());
                if (auto found = note.userInfo.find(KZMediaPlayerPlaybackDidFinishErrorUserInfoKey); found != note.userInfo.end())
                    if (auto finishError = found->second.asObjectOf<NSError>())
                        text = finishError->localizedDescription();
            });
        controller->play();
        const bool finished = runMainRunLoopUntil([&] { return reason >= 0; }, std::chrono::seconds(20));
        NSNotificationCenter::defaultCenter().removeObserver(this);
        EXPECT_TRUE(finished) << "state " << controller->playbackState() << " at " << controller->currentPlaybackTime();
        controller->setAsset(nullptr);
        return reason;
    }

    TemporaryHome home{"framework-misbehaving-server"};
    vortane::ClientKit previousKit;
    std::shared_ptr<KZMediaPlayerController> controller;
    std::string file;
};

TEST_F(FrameworkMisbehavingServerTest, EachServersFaultEndsPlaybackWithATextThatSaysWhatItDid)
{
    constexpr int kEnded = KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded;
    constexpr int kError = KZMediaPlayerPlaybackDidFinishReasonPlaybackError;
    const auto redirectTo = [](const std::string& path) { return Answer("302 Found", {"Location: " + path}); };
    const MisbehavingServer rows[] = {
        {"a plain server", FileAnswer, kEnded, ""},
        {"access refused", [](const std::string&, const AskedFor&) { return Answer("403 Forbidden", {}); }, kError,
         "The server refused access to this media."},
        {"a redirect to itself",
         [&](const std::string&, const AskedFor& asked) { return redirectTo(asked.path); }, kError,
         "The server redirected the request too many times."},
        {"a ranged answer from the byte asked, after a cut", FileAnswer, kEnded, "", true},
        {"a ranged answer from the file's first byte, after a cut",
         [](const std::string& whole, const AskedFor& asked) {
             AskedFor fromZero = asked;
             fromZero.from = 0;
             return FileAnswer(whole, fromZero);
         },
         kError, "The server sent an answer that does not match the request.", true},
        // The bytes past the length are kept and read as what they are.
        {"a Content-Length shorter than the body",
         [](const std::string& whole, const AskedFor& asked) {
             std::string answer = FileAnswer(whole, asked);
             const std::string length = "Content-Length: " + std::to_string(whole.size() - asked.from);
             return answer.replace(answer.find(length), length.size(),
                                   "Content-Length: " + std::to_string((whole.size() - asked.from) * 2 / 3));
         },
         kEnded, ""},
        {"twenty redirects",
         [&](const std::string& whole, const AskedFor& asked) {
             const int hop = std::atoi(asked.path.c_str() + 1);
             return hop < 20 ? redirectTo("/" + std::to_string(hop + 1) + "/card.wmv") : FileAnswer(whole, asked);
         },
         kEnded, ""},
    };
    for (const MisbehavingServer& row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<bool> cut{false};
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
            for (std::string request; !(request = connection.ReadRequest()).empty();) {
                const AskedFor asked = ParseRequest(request);
                if (row.bCutFirst && !cut.exchange(true)) {
                    const std::string answer = FileAnswer(file, asked);
                    connection.Send(answer.substr(0, answer.size() - file.size() / 2));
                    return;
                }
                if (!connection.Send(row.answer(file, asked)))
                    return;
            }
        });
        std::string text;
        EXPECT_EQ(PlayUntilFinished(server.urlFor("/0/card.wmv"), text), row.reason) << text;
        if (row.reason == kError)
            EXPECT_EQ(text, row.text);
    }
}

} // namespace
