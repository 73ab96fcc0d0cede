// The client sink driven by a fake engine player: the content state machine with its
// buffering and contacting dedupe, the deferred stop, begin positions, local tracks, the
// context and redirect URLs of started tracks, the registry's title and clip bandwidth,
// errors and audio hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/clientkit/client_kit_test_fakes.h"
#include "framework/clientkit/client_sink.h"
#include "framework/clientkit/client_sink_urls.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_buffer.h"

namespace {

using clientkit_test::FakeEnginePlayer;
using clientkit_test::RecordedCallbacks;
using Lines = std::vector<std::string>;

class ClientSinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = engine_test::FakeMediaPlatform::Make();
        player = new FakeEnginePlayer(platform);
        player->AddRef();
        sink = new CQZClientSink(player, calls.UserInfo(), &calls.table);
        sink->AddRef();
        sink->Init();
    }
    void TearDown() override
    {
        sink->Destroy();
        sink->Release();
        player->Release();
        platform->Close();
        platform->Release();
    }

    // A property set with the text properties given.
    IQZValues* Track(const std::vector<std::pair<const char*, const char*>>& texts)
    {
        IQZValues* values = nullptr;
        CreateValuesCCF(values, platform);
        for (const auto& [name, text] : texts)
            SetCStringPropertyCCF(values, name, text, platform, false);
        return values;
    }
    void Started(const char* pszURL)
    {
        IQZValues* track = Track({{"url", pszURL}});
        sink->TrackStarted(0, 0, track);
        track->Release();
    }
    void Playing()
    {
        sink->OnBegin(0);
        sink->OnPosLength(10, 5000);
        calls.Take();
    }

    engine_test::FakeMediaPlatform* platform = nullptr;
    FakeEnginePlayer* player = nullptr;
    CQZClientSink* sink = nullptr;
    RecordedCallbacks calls;
};

TEST_F(ClientSinkTest, BeginReportsPlayingOnlyOnceThePositionPassesTheBeginTime)
{
    sink->OnBegin(1000);
    EXPECT_TRUE(sink->IsPlaying());
    sink->OnPosLength(1000, 8000);
    EXPECT_EQ(calls.Take(), (Lines{"Length 8000"}));
    sink->OnPosLength(1100, 8000);
    sink->OnPosLength(1200, 8000);
    EXPECT_EQ(calls.Take(), (Lines{"State 0->4"}));
    EXPECT_EQ(sink->GetPosition(), 1200u);
    EXPECT_EQ(sink->GetContentState(), kPlayStatePlaying);
}

TEST_F(ClientSinkTest, BufferingIsDedupedOnlyInTheBufferingStateAndHundredNeverChangesIt)
{
    // Outside the buffering state every percent is passed on, 100 included, and changes nothing.
    sink->OnBuffering(0, 100);
    sink->OnBuffering(0, 100);
    EXPECT_EQ(calls.Take(), (Lines{"Buffering 0 100", "Buffering 0 100"}));
    Playing();
    player->playTime = 40;
    sink->OnBuffering(1, 30);
    sink->OnBuffering(1, 30);
    sink->OnBuffering(1, 60);
    sink->OnBuffering(1, 100);
    EXPECT_EQ(calls.Take(), (Lines{"State 4->2", "Buffering 1 30", "Buffering 1 60", "Buffering 1 100"}));
    EXPECT_EQ(sink->GetContentState(), kPlayStateBuffering);
    // Playing again once the timeline passes the play time the buffering began at.
    sink->OnPosLength(40, 5000);
    EXPECT_TRUE(calls.Take().empty());
    sink->OnPosLength(41, 5000);
    EXPECT_EQ(calls.Take(), (Lines{"State 2->4"}));
}

TEST_F(ClientSinkTest, ContactingIsDedupedAndEndsWithAnEmptyContactingCall)
{
    sink->OnContacting("host.example");
    sink->OnContacting("host.example");
    sink->OnContacting("other.example");
    sink->OnContacting(nullptr);
    sink->OnContacting(nullptr);
    EXPECT_EQ(calls.Take(), (Lines{"State 0->1", "Contacting \"host.example\"", "Contacting \"other.example\"",
                                   "Contacting none"}));
    sink->OnContacting("host.example");
    sink->OnPause(0);
    EXPECT_EQ(calls.Take(), (Lines{"Contacting \"host.example\"", "Contacting none", "State 1->5"}));
}

TEST_F(ClientSinkTest, PresentationCloseIsDeferredAndAStopAppliesItWithoutConcluding)
{
    Playing();
    sink->OnPresentationClosed();
    sink->AllGroupsRemoved();
    EXPECT_TRUE(calls.Take().empty());
    sink->ProcessPendingStateChange();
    platform->Pump();
    EXPECT_EQ(calls.Take(), (Lines{"State 4->3"}));

    Playing();
    sink->OnPresentationClosed();
    platform->Pump();
    EXPECT_EQ(calls.Take(), (Lines{"State 4->3", "Concluded"}));
    // Closed while stopped: nothing to conclude.
    sink->OnPresentationClosed();
    platform->Pump();
    EXPECT_TRUE(calls.Take().empty());
}

TEST_F(ClientSinkTest, ABeginPositionSetWhileStoppedIsSoughtAtBegin)
{
    IQZValues* track = Track({{"url", "FILE:///clips/a.kd"}});
    sink->TrackAdded(0, 0, track);
    track->Release();
    EXPECT_EQ(calls.Take(), (Lines{"State 0->3"}));
    sink->SetBeginPosition(2500);
    EXPECT_TRUE(player->Take().empty());
    sink->OnBegin(0);
    EXPECT_EQ(player->Take(), (Lines{"Seek 2500"}));
    // Not stopped: the seek is at once.
    sink->SetBeginPosition(700);
    sink->OnBegin(0);
    EXPECT_EQ(player->Take(), (Lines{"Seek 700"}));
}

TEST_F(ClientSinkTest, AddedTracksChooseStoppedForLocalFilesAndContactingOtherwise)
{
    struct Case {
        const char* url;
        const char* src;
        int32_t state;
    };
    const Case cases[] = {
        {"file:///a.kd", nullptr, kPlayStateStopped},
        {"File://b", nullptr, kPlayStateStopped},
        {"http://host/c", nullptr, kPlayStateContacting},
        {"", "file:///d", kPlayStateStopped},
        {"file:/", nullptr, kPlayStateContacting},
    };
    for (const Case& c : cases) {
        CQZClientSink fresh(player, calls.UserInfo(), &calls.table);
        std::vector<std::pair<const char*, const char*>> texts = {{"url", c.url}};
        if (c.src)
            texts.push_back({"src", c.src});
        IQZValues* track = Track(texts);
        fresh.TrackAdded(0, 0, track);
        track->Release();
        EXPECT_EQ(fresh.GetContentState(), c.state) << c.url;
    }
}

TEST_F(ClientSinkTest, ContextAndRedirectURLsOfAStartedTrack)
{
    struct Case {
        const char* trackURL;
        std::optional<std::string> context;
    };
    const Case cases[] = {
        {"rtsp://h/clip?kzcontexturl=www.example.com/a&x=1",
         "http://www.example.com/a?kztarget=_kzcontextwin"},
        {"rtsp://h/clip?kzcontexturl=\"http://e.com/p?q=1\"",
         "http://e.com/p?q=1&kztarget=_kzcontextwin"},
        {"rtsp://h/c?kzcontexturl=e.com/p%20q&kzcontextwidth=320&kzcontextheight=\"240\"&kzcontextparams=a%3Db",
         "http://e.com/p q?a=b&kztarget=_kzcontextwin&kzcontextwidth=320&kzcontextheight=240"},
        {"rtsp://h/plain", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QZClientContextURL(c.trackURL, ""), c.context) << c.trackURL;

    const std::optional<QZClientRedirect> redirect =
        QZClientRedirectURL("", "rtsp://h/x?kzurl=\"http%3A//e.com/next\"&kzurltarget=\"_player\"&y=2");
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->url, "http://e.com/next");
    EXPECT_EQ(redirect->target, "_player");
    // A "?" before the next "&" takes the rest of the text.
    EXPECT_EQ(QZClientRedirectURL("a?kzurl=http://e.com/p?q=1&r=2", "")->url, "http://e.com/p?q=1&r=2");

    Started("rtsp://h/c?kzcontexturl=e.com/ctx&kzurl=http://e.com/r&kzurltarget=main");
    EXPECT_EQ(calls.Take(), (Lines{"TrackStarted 0", "GoToURL \"http://e.com/ctx?kztarget=_kzcontextwin\" none 0 1",
                                   "GoToURL \"http://e.com/r\" \"main\" 0 1"}));
    EXPECT_EQ(sink->GetContextURL(), "http://e.com/ctx?kztarget=_kzcontextwin");
    Started("rtsp://h/other");
    EXPECT_EQ(calls.Take(), (Lines{"TrackStarted 0"}));
    EXPECT_EQ(sink->GetContextURL(), "");
}

TEST_F(ClientSinkTest, TitleAndClipBandwidthFollowTheRegistry)
{
    QZClientRegistry* registry = platform->Registry();
    IQZBuffer* title = nullptr;
    CQZBuffer::FromCharArray("News at ten", &title);
    registry->AddStr("PlaybackEngine0x1.Player0.Title", title);
    registry->AddInt("PlaybackEngine0x1.Player0.ClipBandwidth", 0);
    // The watch is set at Init on entries that exist then.
    sink->Destroy();
    sink->Init();
    registry->SetStrByName("PlaybackEngine0x1.Player0.Title", title);
    registry->SetIntByName("PlaybackEngine0x1.Player0.ClipBandwidth", 64000);
    platform->Pump();
    EXPECT_EQ(calls.Take(), (Lines{"Title \"News at ten\"", "Bitrate 64000"}));
    EXPECT_EQ(sink->GetTitle(), "News at ten");
    EXPECT_EQ(sink->GetClipBandwidth(), 64000);
    // The same title again is not announced.
    registry->SetStrByName("PlaybackEngine0x1.Player0.Title", title);
    platform->Pump();
    EXPECT_TRUE(calls.Take().empty());
    title->Release();
    registry->DeleteByName("PlaybackEngine0x1.Player0.Title");
    platform->Pump();
    EXPECT_EQ(sink->GetTitle(), "");
}

TEST_F(ClientSinkTest, ErrorsBelowSeverityFourReachTheAppWithTheirText)
{
    testing::internal::CaptureStdout();
    sink->ErrorOccurred(2, 0x80040FC1u, 7, "user text", nullptr);
    sink->ErrorOccurred(4, 0x80040FC1u, 7, nullptr, nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    const Lines lines = calls.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Error 0x80040FC1 7 \"", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("\"user text\" none"), std::string::npos) << lines[0];
    EXPECT_NE(printed.find("unSeverity = 2, ulQZCode = 2147749825, ulUserCode = 7, pUserString = user text, "
                           "pMoreInfoURL = (none)"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("unSeverity = 4"), std::string::npos);
    EXPECT_NE(printed.find("pUserString = (none)"), std::string::npos);
}

TEST_F(ClientSinkTest, AudioHooksSeeEachBlockOnceAndPassTheBufferOn)
{
    struct Seen {
        int inits = 0;
        std::vector<uint32_t> sizes;
    } seen;
    static const QZAudioHookCallbacks hook = {
        [](const QZAudioFormat*, void* u) { ++static_cast<Seen*>(u)->inits; },
        [](uint8_t* p, uint32_t n, uint32_t, uint32_t, void* u) {
            p[0] ^= 0xFF;
            static_cast<Seen*>(u)->sizes.push_back(n);
        },
    };
    EXPECT_FALSE(sink->AddAudioHook(nullptr, &seen));
    EXPECT_TRUE(sink->AddAudioHook(&hook, &seen));
    EXPECT_TRUE(sink->AddAudioHook(&hook, &seen));
    QZAudioFormat format;
    sink->OnInit(format);
    EXPECT_EQ(seen.inits, 1);

    IQZBuffer* block = nullptr;
    CQZBuffer::FromCharArray("abcd", &block);
    QZAudioData in;
    in.pData = block;
    QZAudioData out;
    EXPECT_EQ(sink->OnBuffer(&in, &out), QZR_OK);
    EXPECT_EQ(out.pData, block);
    EXPECT_EQ(seen.sizes, (std::vector<uint32_t>{5}));
    EXPECT_EQ(block->GetBuffer()[0], static_cast<uint8_t>('a' ^ 0xFF));
    EXPECT_TRUE(sink->RemoveAudioHook(&hook, &seen));
    EXPECT_FALSE(sink->RemoveAudioHook(&hook, &seen));
    QZReleaseAndNull(out.pData);
    block->Release();
}

}  // namespace
