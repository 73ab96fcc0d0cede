// The client player over a fake engine player: opening and reopening, transport, the opened
// URL, group titles and URLs, seek ranges, the volume preference, video attributes, registry
// values, pushed data streams, and its client context's navigation, authentication and
// component requests.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/audio/audio_session.h"
#include "framework/clientkit/client_context.h"
#include "framework/clientkit/client_data_stream.h"
#include "framework/clientkit/client_engine.h"
#include "framework/clientkit/client_engine_context.h"
#include "framework/clientkit/client_kit_test_fakes.h"
#include "framework/clientkit/client_player.h"
#include "framework/clientkit/client_sink.h"
#include "framework/engine/advanced_group_manager.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_request.h"
#include "tests/support/engine/fake_group_host.h"
#include "tests/support/clientkit/fake_memory_file_system.h"
#include "tests/support/engine/fake_group_sinks.h"
#include "tests/support/framework_plugin_handler_fake.h"

namespace {

using clientkit_test::FakeClientEngine;
using clientkit_test::FakeEnginePlayer;
using clientkit_test::RecordedCallbacks;
using Lines = std::vector<std::string>;

// Builds a client over a fake engine and engine player, with a real group manager behind the
// player. Tests drive the client and then compare what the fake player and the callback recorder
// have logged. The fixture holds one reference to each object it creates and gives them back in
// TearDown.
class ClientPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = engine_test::FakeMediaPlatform::Make();
        engine = new FakeClientEngine;
        engine->AddRef();
        player = new FakeEnginePlayer(platform);
        player->AddRef();
        groupHost = engine_test::FakeGroupHost::Make();
        groups = engine_test::MakeReferenced(new QZAdvancedGroupManager(groupHost, groupHost));
        // Attached before the client is created, so that a query for the group manager on the
        // player finds it. The cast selects the interface pointer which that identifier stands
        // for.
        player->Attach(IID_IQZGroupManager, static_cast<IQZGroupManager*>(groups));
        // The client is created last because it takes the engine, the player, the window and the
        // callback table as arguments.
        client = CQZClientPlayer::Create(engine, player, &window, calls.UserInfo(), &calls.table);
        ASSERT_NE(client, nullptr);
    }
    void TearDown() override
    {
        // The client goes before the objects it works on. A test that has released it must set the
        // pointer to null, or it would be released twice.
        if (client)
            client->Release();
        // Checked right after the client's release, while the engine is still referenced: by now
        // the engine must have been told to close exactly one player.
        EXPECT_EQ(engine->closed, 1);
        player->Release();
        groups->Close();
        groups->Release();
        groupHost->Release();
        engine->Release();
        platform->Close();
        platform->Release();
        // The callbacks and the stored preferences are shared by the whole process, so both are
        // reset here to keep one test from affecting the next.
        CQZClientEngine::SetClientEngineCallbacks(nullptr);
        clientkit_test::g_preferences.clear();
    }
    // Returns a reference that the receiver must release. AddGroup does so for the values passed
    // to it; other tests release them by hand.
    IQZValues* Values(const std::vector<std::pair<const char*, const char*>>& texts)
    {
        IQZValues* values = nullptr;
        CreateValuesCCF(values, platform);
        for (const auto& [name, text] : texts)
            SetCStringPropertyCCF(values, name, text, platform, false);
        return values;
    }
    // Takes over the references of all values passed in. A null pGroupProperties leaves the group
    // without properties set by the test, which makes the lookups move on to its tracks.
    void AddGroup(IQZValues* pGroupProperties, std::vector<IQZValues*> tracks)
    {
        IQZGroup* group = nullptr;
        // A fatal assertion ends only this helper, not the test that called it, and is allowed
        // here because the helper returns void.
        ASSERT_EQ(groups->CreateGroup(group), QZR_OK);
        if (pGroupProperties) {
            group->SetGroupProperties(pGroupProperties);
            pGroupProperties->Release();
        }
        for (IQZValues* track : tracks) {
            group->AddTrack(track);
            track->Release();
        }
        ASSERT_EQ(groups->AddGroup(group), QZR_OK);
        group->Release();
    }
    // Gives "-" when the client reports no opened URL, so that a test can tell this from a URL
    // that was reported as empty.
    std::string OpenedURL()
    {
        char url[256];
        uint32_t length = 0;
        return client->GetOpenedURL(url, sizeof url, &length) ? std::string(url) : std::string("-");
    }

    engine_test::FakeMediaPlatform* platform = nullptr;
    FakeClientEngine* engine = nullptr;
    FakeEnginePlayer* player = nullptr;
    engine_test::FakeGroupHost* groupHost = nullptr;
    QZAdvancedGroupManager* groups = nullptr;
    // The window and the recorder are passed to the client by address. As fixture members they
    // last until after TearDown, and so outlive the client.
    SQZClientWindow window;
    RecordedCallbacks calls;
    CQZClientPlayer* client = nullptr;
};

TEST_F(ClientPlayerTest, OpeningTheSameURLDoesNotRestartAndAnEmptyOneChangesNothing)
{
    ASSERT_EQ(client->OpenURL("file:///clips/a.kd", nullptr), QZR_OK);
    // Take returns the log and empties it, so the later check sees only the calls made after this
    // line. The first opening already sends a Stop ahead of the URL.
    EXPECT_EQ(player->Take(), (Lines{"Stop", "OpenURL \"file:///clips/a.kd\""}));
    EXPECT_EQ(client->OpenURL("file:///clips/a.kd", nullptr), QZR_OK);
    EXPECT_EQ(client->OpenURL("", nullptr), QZR_INVALID_PARAMETER);
    EXPECT_EQ(client->OpenURL(nullptr, nullptr), QZR_INVALID_PARAMETER);
    // One check covers the three calls above: neither the repeated URL nor the two refused ones
    // reached the engine player.
    EXPECT_TRUE(player->Take().empty());
    EXPECT_EQ(OpenedURL(), "file:///clips/a.kd");

    // A failed load keeps nothing open.
    player->openResult = QZR_FAIL;
    EXPECT_EQ(client->OpenURL("file:///clips/b.kd", nullptr), QZR_FAIL);
    // The URL opened earlier is gone too; the failed load doesn't fall back to a.kd.
    EXPECT_EQ(OpenedURL(), "-");
    EXPECT_EQ(client->GetContentState(), kPlayStateNotLoaded);
}

TEST_F(ClientPlayerTest, PlayPauseAndStopFollowTheSinkAndReopenAnEndedPresentation)
{
    // Nothing is open yet, so neither call may reach the engine player.
    client->Play();
    client->Pause();
    EXPECT_TRUE(player->Take().empty());
    ASSERT_EQ(client->OpenURL("file:///a.kd", nullptr), QZR_OK);
    player->Take();
    // Opened but not begun: Pause is still held back.
    client->Pause();
    EXPECT_TRUE(player->Take().empty());
    client->Play();
    // Play alone sends Begin, but Pause goes through only after the sink has been told that
    // playback began. The fake player doesn't send that notice itself, so the test does.
    client->GetSink()->OnBegin(0);
    client->Pause();
    EXPECT_EQ(player->Take(), (Lines{"Begin", "Pause"}));
    // Once the player reports that it is done, Play loads the same URL again before beginning. No
    // Stop comes first, unlike in an opening through OpenURL.
    player->done = true;
    client->Play();
    EXPECT_EQ(player->Take(), (Lines{"OpenURL \"file:///a.kd\"", "Begin"}));
    EXPECT_EQ(client->SetPosition(1500), QZR_OK);
    client->Stop();
    EXPECT_EQ(player->Take(), (Lines{"Seek 1500", "Stop"}));
}

TEST_F(ClientPlayerTest, OpenedURLsAreCopiedOnlyIntoABufferLargeEnough)
{
    // Starts at 99 to show that the length is written even when nothing is open.
    uint32_t length = 99;
    EXPECT_FALSE(client->GetOpenedURL(nullptr, 0, &length));
    EXPECT_EQ(length, 0u);
    ASSERT_EQ(client->OpenURL("mem://http://h/x", nullptr), QZR_OK);
    char small[4] = "abc";
    EXPECT_FALSE(client->GetOpenedURL(small, sizeof small, &length));
    EXPECT_EQ(length, 11u);
    // A buffer that is too small stays untouched and the needed length is told, whereas
    // GetGroupURL fills such a buffer with the cut text.
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(OpenedURL(), "http://h/x");
}

TEST_F(ClientPlayerTest, GroupTitlesAreTrimmedAndGroupURLsTruncated)
{
    EXPECT_EQ(client->GetGroupCount(), 0);
    // The groups cover three cases: a title with blanks around it, titles that are blank in both
    // the group and its track, and a group without properties whose track has a blank url and a
    // usable src.
    AddGroup(Values({{"title", "  News  "}}), {});
    AddGroup(Values({{"title", "   "}}), {Values({{"title", " "}})});
    AddGroup(nullptr, {Values({{"url", " "}, {"src", "rtsp://h.example/abcdefgh"}})});
    EXPECT_EQ(client->GetGroupCount(), 3);

    char title[32];
    uint32_t length = 0;
    EXPECT_TRUE(client->GetGroupTitle(0, title, sizeof title, &length));
    EXPECT_STREQ(title, "News");
    // "News" has four characters and the length includes the terminator.
    EXPECT_EQ(length, 5u);
    // Group 1 has no url or src to fall back on and the fake player supplies none, so a blank
    // title ends in failure rather than in an empty text.
    EXPECT_FALSE(client->GetGroupTitle(1, title, sizeof title, &length));

    char url[5];
    // The blank url of the track is passed over for its src. Five bytes hold "rtsp" and the
    // terminator, and the cut copy counts as success.
    EXPECT_TRUE(client->GetGroupURL(2, url, sizeof url, &length));
    EXPECT_STREQ(url, "rtsp");
    EXPECT_EQ(length, 5u);
    EXPECT_FALSE(client->GetGroupURL(2, nullptr, 0, &length));
    // Without a buffer the full length is told: 25 characters and the terminator.
    EXPECT_EQ(length, 26u);
    // The title of a group without one is its URL.
    EXPECT_TRUE(client->GetGroupTitle(2, title, sizeof title, &length));
    EXPECT_STREQ(title, "rtsp://h.example/abcdefgh");
    // The appended group becomes the last one, index 3, and its URL comes from the property that
    // AppendGroup sets.
    EXPECT_TRUE(client->AppendGroup("file:///d.kd"));
    EXPECT_EQ(client->GetGroupCount(), 4);
    EXPECT_TRUE(client->GetGroupURL(3, title, sizeof title, &length));
    EXPECT_STREQ(title, "file:///d.kd");
}

TEST_F(ClientPlayerTest, RangesAndTheTimelineInfoOfAClipWithoutRecordBuffer)
{
    // Nonzero start values show that a refused call clears the outputs.
    uint32_t start = 9, end = 9;
    EXPECT_FALSE(client->GetSeekRange(&start, &end));
    EXPECT_EQ(end, 0u);
    // The length reaches the client through its sink, as the second argument of the position
    // notice.
    client->GetSink()->OnPosLength(0, 4000);
    EXPECT_TRUE(client->GetSeekRange(&start, &end));
    EXPECT_EQ(end, 4000u);
    // The length of 4000 is still known, so the refusal below comes from the live state alone.
    player->live = true;
    EXPECT_FALSE(client->GetSeekRange(&start, &end));

    // The value 7 marks each slot, so a write to any of them would show. One pointer is null to
    // show that the call accepts that.
    uint32_t values[5] = {7, 7, 7, 7, 7};
    EXPECT_EQ(client->GetLumbrelTimelineInfo(&values[0], &values[1], nullptr, &values[3], &values[4]), QZR_OK);
    // With the record buffer off nothing is written.
    for (uint32_t value : values)
        EXPECT_EQ(value, 7u);
    EXPECT_FALSE(client->EnableLumbrel(true));

    uint32_t max = 0;
    // A known length is not enough for a buffered range; it takes a download report first.
    EXPECT_FALSE(client->GetBufferedRange(&start, &end, &max));
    client->GetSink()->OnDownloadProgress(nullptr, 2500, 100, 0);
    EXPECT_TRUE(client->GetBufferedRange(&start, &end, &max));
    EXPECT_EQ(end, 2500u);
    // The maximum is the clip's length from the earlier position notice, while the end comes from
    // the download report.
    EXPECT_EQ(max, 4000u);
}

TEST_F(ClientPlayerTest, RegistryValuesAndVideoAttributes)
{
    // Two of these bytes lie above 0x7F, so the test also shows that such text comes back
    // unchanged. With its terminator the array is 6 bytes long.
    const char text[] = "Caf\xC3\xA9";
    // The parent and both entries are set up with placeholder values first, so the writes below
    // change entries that exist.
    platform->Registry()->AddComp("Client");
    IQZBuffer* empty = nullptr;
    CQZBuffer::FromCharArray("", &empty);
    platform->Registry()->AddStr("Client.Note", empty);
    empty->Release();
    platform->Registry()->AddInt("Client.Count", 0);
    EXPECT_TRUE(client->SetRegistryData("Client.Note", reinterpret_cast<const uint8_t*>(text), sizeof text,
                                        kQZRegistryText));
    const int32_t count = -42;
    EXPECT_TRUE(client->SetRegistryData("Client.Count", reinterpret_cast<const uint8_t*>(&count), 4,
                                        kQZRegistryInteger));
    // An integer needs exactly 4 bytes. The refused call leaves -42 in place, as the read further
    // down confirms.
    EXPECT_FALSE(client->SetRegistryData("Client.Count", reinterpret_cast<const uint8_t*>(&count), 2,
                                         kQZRegistryInteger));

    uint32_t type = 0, size = 0;
    // Asking without a buffer returns false but still fills in type and size, which lets a caller
    // find out how much room to provide.
    EXPECT_FALSE(client->GetRegistryData("Client.Note", nullptr, 0, &type, &size));
    EXPECT_EQ(type, kQZRegistryText);
    EXPECT_EQ(size, sizeof text);
    uint8_t buffer[16] = {};
    EXPECT_TRUE(client->GetRegistryData("Client.Note", buffer, sizeof buffer, &type, &size));
    EXPECT_EQ(std::memcmp(buffer, text, sizeof text), 0);
    int32_t number = 0;
    EXPECT_TRUE(client->GetRegistryData("Client.Count", reinterpret_cast<uint8_t*>(&number), 4, &type, &size));
    EXPECT_EQ(number, -42);
    EXPECT_FALSE(client->GetRegistryData("Client.Missing", buffer, sizeof buffer, &type, &size));

    // Without sites there is no video control; key 5 is never one.
    float value = 3;
    EXPECT_FALSE(client->GetVideoAttribute(0, &value));
    EXPECT_FALSE(client->GetVideoAttribute(5, &value));
    EXPECT_FALSE(client->SetVideoAttribute(5, 1.0f));
    EXPECT_EQ(value, 3.0f);
}

// Streams that the app pushes: one URL at a time, and a stream that fails is the one dropped even
// when the switch of another has moved it in the list.
TEST_F(ClientPlayerTest, PushedDataStreamsAreFoundByHandleAndDroppedByTheirOwnFailure)
{
    auto* fileSystem = new clientkit_test::FakeMemoryFileSystem;
    fileSystem->AddRef();
    auto* handler = new mirovo::testing::FakePlugin2Handler;
    // Each request for the plugin returns the same file system with an added reference, so the
    // receiver can release it like a newly made object. The test keeps its own reference until its
    // last line.
    handler->AddPlugin({{"FileProtocol", "mem"}}, [fileSystem] {
        fileSystem->AddRef();
        return static_cast<IUnknown*>(static_cast<IQZMemoryFileSystem*>(fileSystem));
    });
    engine->pluginHandler = handler;
    engine->pluginHandler->AddRef();

    void* first = nullptr;
    void* second = nullptr;
    void* third = nullptr;
    void* again = nullptr;
    ASSERT_EQ(client->OpenData("first", "video/x-kaldor", 0, false, &first), QZR_OK);
    ASSERT_EQ(client->OpenData("second", "video/x-kaldor", 0, false, &second), QZR_OK);
    ASSERT_EQ(client->OpenData("third", "video/x-kaldor", 0, false, &third), QZR_OK);
    // URLs are compared without regard to case, so "SECOND" collides with the open "second".
    EXPECT_EQ(client->OpenData("SECOND", "video/x-kaldor", 0, false, &again), QZR_FAIL);
    // The address of a local variable is a handle that no stream has, so the write must be
    // refused.
    EXPECT_EQ(client->WriteData(&again, 1, reinterpret_cast<const uint8_t*>("x")), QZR_FAIL);

    // Enough bytes in a single write to make a stream pass its switch limit, at which point the
    // client opens its URL; the next check shows this for the first stream.
    const std::vector<uint8_t> bytes(CQZClientDataStream::kSwitchLimit + 1, 'x');
    const auto count = static_cast<uint32_t>(bytes.size());
    ASSERT_EQ(client->WriteData(first, count, bytes.data()), QZR_OK);
    EXPECT_EQ(OpenedURL(), "first");
    // Opening the second stream's request drops the first stream; the load then fails.
    player->openResult = QZR_FAIL;
    EXPECT_EQ(client->WriteData(second, count, bytes.data()), QZR_FAIL);
    // The first two streams are gone for different reasons: the first was dropped by the switch,
    // the second by its own failed load. The third was involved in neither and still takes data.
    EXPECT_EQ(client->WriteData(first, 1, bytes.data()), QZR_FAIL);
    EXPECT_EQ(client->WriteData(second, 1, bytes.data()), QZR_FAIL);
    EXPECT_EQ(client->WriteData(third, 1, bytes.data()), QZR_OK);
    // A dropped stream frees its URL, so "second" can be opened again, though the player still
    // refuses to load.
    ASSERT_EQ(client->OpenData("second", "video/x-kaldor", 0, false, &again), QZR_OK);
    // The client is released while the test still holds the file system, and the pointer is set to
    // null so that TearDown doesn't release it again.
    client->Release();
    client = nullptr;
    fileSystem->Release();
}

// Adds access to the client's context, through which these tests make the requests that a
// presentation would make. Their effect is then read from the engine player's log or from the
// recorded callbacks.
class ClientContextTest : public ClientPlayerTest {
protected:
    CQZClientContext* Context() { return client->GetContext(); }
};

TEST_F(ClientContextTest, OpenWindowCommandsOpenInThePlayerOrReachTheApp)
{
    ASSERT_EQ(client->OpenURL("file:///clips/menu.kd", nullptr), QZR_OK);
    player->Take();
    EXPECT_EQ(Context()->GoToURL("command:openwindow(_self, clip.ewm)", nullptr), QZR_OK);
    // The target _self loads the clip in the client's own player and starts it at once, without a
    // Play from the test.
    EXPECT_EQ(player->Take(), (Lines{"Stop", "OpenURL \"clip.ewm\"", "Begin"}));
    // With a blank target in the command, the one passed beside it counts. "_player" is not passed
    // on as a name but appears as the first flag in the record.
    EXPECT_EQ(Context()->GoToURL("command:openwindow( , clip.ewm)", "_player"), QZR_OK);
    // The command name matches in any case, and the argument after the URL doesn't show up in what
    // the app receives.
    EXPECT_EQ(Context()->GoToURL("command:OPENWINDOW(side,http://e.com/x, a=1)", nullptr), QZR_OK);
    EXPECT_EQ(calls.Take(), (Lines{"GoToURL \"clip.ewm\" none 1 0", "GoToURL \"http://e.com/x\" \"side\" 0 0"}));

    struct Case {
        const char* url;
        const char* target;
    };
    // Each of these is refused without the app being asked: a command without arguments, an
    // unknown one, parentheses in the wrong order, two schemes, a web URL aimed at the player, and
    // an empty URL.
    const Case refused[] = {
        {"command:openwindow", nullptr}, {"command:close()", nullptr}, {"command:openwindow)x(", nullptr},
        {"rtsp://h/x", nullptr},        {"qjm://h/x", nullptr},        {"http://h/x", "_player"},
        {"", nullptr},
    };
    for (const Case& c : refused)
        EXPECT_EQ(Context()->GoToURL(c.url, c.target), QZR_NOTIMPL) << c.url;
    EXPECT_TRUE(calls.Take().empty());
    // The scheme comparison depends on case: in capitals the URL goes to the app, while the
    // lowercase form was refused above.
    EXPECT_EQ(Context()->GoToURL("RTSP://h/x", nullptr), QZR_OK);
    EXPECT_EQ(calls.Take(), (Lines{"GoToURL \"RTSP://h/x\" none 0 0"}));
    // When the app declines, the caller gets the same result as for a URL that was never offered
    // to it.
    calls.answer = false;
    EXPECT_EQ(Context()->GoToURL("http://h/y", nullptr), QZR_NOTIMPL);
}

TEST_F(ClientContextTest, ANetworkPresentationMayNotOpenLocalFilesInThePlayer)
{
    // The opened URL decides what is allowed: with a presentation from the network, the local
    // schemes below are refused for the player.
    ASSERT_EQ(client->OpenURL("http://media.example/show.kd", nullptr), QZR_OK);
    player->Take();
    for (const char* local : {"file:///etc/passwd", "fd:/3", "fileproxy:/x", "mem://a"}) {
        const std::string command = std::string("command:openwindow(_self, ") + local + ")";
        EXPECT_EQ(Context()->GoToURL(command.c_str(), nullptr), QZR_NOTIMPL) << local;
    }
    // Not even a Stop may have been sent, so a refused command leaves the running presentation
    // alone.
    EXPECT_TRUE(player->Take().empty());
    // A network URL is still accepted, and _current acts on the player just as _self does.
    EXPECT_EQ(Context()->GoToURL("command:openwindow(_current, http://media.example/next.kd)", nullptr), QZR_OK);
    EXPECT_EQ(player->Take(), (Lines{"Stop", "OpenURL \"http://media.example/next.kd\"", "Begin"}));
}

TEST_F(ClientContextTest, TheContextWindowGetsItsTargetAndSize)
{
    IQZValues* params = Values({{"width", "320"}, {"height", "240"}});
    // This property shows up as the last flag of the recorded call; the second request has no such
    // property and records 0.
    params->SetPropertyULONG32("AutoActivated", 1);
    // The window name is recognised in any case and moves into the URL. This URL already has a
    // query, so the additions begin with "&"; the one below has none and gets "?".
    EXPECT_EQ(Context()->Execute("http://e.com/p?a=1", "_KZContextWin", nullptr, nullptr, params), QZR_OK);
    params->Release();
    // The sendTo property takes precedence over the target "main". Without a width and height no
    // size is added to the URL.
    IQZValues* sendTo = Values({{"sendTo", "_kzcontextwin"}});
    EXPECT_EQ(Context()->Execute("http://e.com/q", "main", nullptr, nullptr, sendTo), QZR_OK);
    sendTo->Release();
    EXPECT_EQ(calls.Take(),
              (Lines{"GoToURL \"http://e.com/p?a=1&kztarget=_kzcontextwin&kzcontextwidth=320&kzcontextheight=240\" "
                     "none 0 1",
                     "GoToURL \"http://e.com/q?kztarget=_kzcontextwin\" none 0 0"}));
    EXPECT_EQ(Context()->SetStatus("Loading"), QZR_OK);
    EXPECT_EQ(calls.Take(), (Lines{"Status \"Loading\""}));
}

// Keeps each answer as one line of text, so a test can compare both the number of answers and
// their order.
class RecordingAuthenticationResponse final : public IQZAuthenticationManagerResponse {
public:
    virtual ~RecordingAuthenticationResponse() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAuthenticationManagerResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT AuthenticationRequestDone(QZRESULT result, const char* pszUser, const char* pszPassword) override
    {
        // The comparison is a bool that becomes an int, so a line starts with "1" for success and
        // "0" for any other result.
        answers.push_back(std::to_string(result == QZR_OK) + " " + clientkit_test::OrNone(pszUser) + " " +
                          clientkit_test::OrNone(pszPassword));
        return QZR_OK;
    }
    std::vector<std::string> answers;
};

TEST_F(ClientContextTest, AuthenticationWaitsForTheAppAndBlocksPlay)
{
    // An answer without a pending request is refused.
    EXPECT_EQ(client->Authenticate(true, "u", "p"), QZR_UNEXPECTED);
    auto* response = engine_test::MakeReferenced(new RecordingAuthenticationResponse);
    // The header names supply the server and the realm. The final 1 in the record goes with
    // Proxy-Authenticate; the request without headers further down records 0.
    IQZValues* headers = Values({{"_server", "proxy.example"}, {"realm", "office"}, {"Proxy-Authenticate", "Basic"}});
    EXPECT_EQ(Context()->HandleAuthenticationRequest2(response, headers), QZR_OK);
    headers->Release();
    EXPECT_EQ(calls.Take(), (Lines{"RequestAuthentication \"proxy.example\" \"office\" 1"}));
    ASSERT_EQ(client->OpenURL("http://h/a", nullptr), QZR_OK);
    // Loading a request drops the pending one unanswered; a new one then blocks Play.
    EXPECT_EQ(Context()->HandleAuthenticationRequest(response), QZR_OK);
    EXPECT_EQ(calls.Take(), (Lines{"RequestAuthentication none none 0"}));
    player->Take();
    client->Play();
    // The URL is open, so only the pending request can be holding Play back.
    EXPECT_TRUE(player->Take().empty());
    EXPECT_EQ(client->Authenticate(true, "user", "secret"), QZR_OK);
    // The first answer used up the request, so a second one finds nothing pending and must not
    // reach the response.
    EXPECT_EQ(client->Authenticate(false, nullptr, nullptr), QZR_UNEXPECTED);
    client->Play();
    EXPECT_EQ(player->Take(), (Lines{"Begin"}));
    calls.answer = false;
    // The app declines to ask the user, yet the request counts as handled: the response is
    // answered at once with a failure and without credentials.
    EXPECT_EQ(Context()->HandleAuthenticationRequest(response), QZR_OK);
    // Three requests gave two answers, because the first was dropped when the URL was loaded.
    EXPECT_EQ(response->answers, (Lines{"1 \"user\" \"secret\"", "0 none none"}));
    EXPECT_EQ(Context()->HandleAuthenticationRequest(nullptr), QZR_INVALID_PARAMETER);
    response->Release();
}

// The URL reported with a component request: the last source's when it names a scheme near its
// start, else the current request's.
TEST_F(ClientContextTest, ComponentRequestsReportTheLastSourceURLOrTheRequestURL)
{
    auto* request = engine_test::MakeReferenced(new CQZRequest);
    request->SetURL("http://h/request");
    auto* holder = engine_test::MakeReferenced(new clientkit_test::FakeRequestHolder(request));
    // The holder makes the current request reachable through the player; its URL is the fallback
    // in the cases below.
    player->Attach(IID_IQZPlayer2, holder);
    auto* collection = engine_test::MakeReferenced(new clientkit_test::ComponentNameCollection({"a"}));
    // The last source alone counts: in the third case it has no scheme, and the first source's URL
    // is not tried. The last two cases set the limit for the scheme: "://" at offset 6 is too
    // late, at offset 5 it is accepted.
    const struct {
        std::vector<std::string> sources;
        std::string reported;
    } cases[] = {
        {{}, "\"http://h/request\""},
        {{"rtsp://h/first", "http://h/last"}, "\"http://h/last\""},
        {{"http://h/first", "clips/a.kd"}, "\"http://h/request\""},
        {{"abcdef://h/late"}, "\"http://h/request\""},
        {{"abcde://h/early"}, "\"abcde://h/early\""},
    };
    for (const auto& c : cases) {
        // The list holds plain pointers with a reference each, so they are released before the
        // list is cleared for the next case.
        for (IUnknown* source : player->sources)
            source->Release();
        player->sources.clear();
        for (const std::string& url : c.sources)
            player->sources.push_back(engine_test::MakeReferenced(new clientkit_test::FakeURLSource(url)));
        EXPECT_EQ(Context()->RequestUpgrade(collection, false), QZR_OK);
        EXPECT_EQ(calls.Take(), (Lines{"RequestUpgrade " + c.reported + " 1 \"a\" 0"}));
    }
    // With an empty request URL and the one remaining source removed, neither place has a URL and
    // the record shows none.
    request->SetURL("");
    player->sources.back()->Release();
    player->sources.pop_back();
    EXPECT_EQ(Context()->RequestUpgrade(collection, false), QZR_OK);
    EXPECT_EQ(calls.Take(), (Lines{"RequestUpgrade none 1 \"a\" 0"}));
    collection->Release();
    holder->Release();
    request->Release();
}

TEST_F(ClientContextTest, ComponentRequestsSkipEmptyNamesAndMarkTheRequestForReloading)
{
    // The empty name in the middle is left out of both the names and the count, which is 2.
    auto* collection = engine_test::MakeReferenced(new clientkit_test::ComponentNameCollection({"a", "", "b"}));
    EXPECT_EQ(Context()->RequestUpgrade(collection, true), QZR_OK);
    EXPECT_EQ(calls.Take(), (Lines{"RequestUpgrade none 2 \"a\" \"b\" 1"}));
    ASSERT_EQ(client->OpenURL("http://h/a", nullptr), QZR_OK);
    EXPECT_EQ(Context()->RequestUpgrade(collection, false), QZR_OK);
    EXPECT_EQ(calls.Take(), (Lines{"RequestUpgrade none 2 \"a\" \"b\" 0"}));
    player->Take();
    // The URL is already open, but the component request has marked it, so Play loads it again
    // before beginning.
    client->Play();
    EXPECT_EQ(player->Take(), (Lines{"OpenURL \"http://h/a\"", "Begin"}));

    calls.answer = false;
    // A refusal by the app comes back as cancelled, distinct from the invalid parameter given for
    // an empty or null collection.
    EXPECT_EQ(Context()->RequestUpgrade(collection, false), QZR_CANCELLED);
    auto* empty = engine_test::MakeReferenced(new clientkit_test::ComponentNameCollection({}));
    EXPECT_EQ(Context()->RequestUpgrade(empty, false), QZR_INVALID_PARAMETER);
    EXPECT_EQ(Context()->RequestUpgrade(nullptr, false), QZR_INVALID_PARAMETER);
    calls.Take();

    calls.components = {{"b", 1}};
    EXPECT_EQ(Context()->HasComponents(collection), QZR_FAIL);
    // The collection is changed in place: names the app has are removed, and so is the empty one,
    // leaving just what is still needed.
    EXPECT_EQ(collection->names, (Lines{"a"}));
    // Now the app has the remaining name as well, so the same collection succeeds.
    calls.components["a"] = 1;
    EXPECT_EQ(Context()->HasComponents(collection), QZR_OK);
    EXPECT_EQ(Context()->HasComponents(empty), QZR_INVALID_PARAMETER);
    collection->Release();
    empty->Release();
}

// Runs outside the fixture because it needs a real audio session behind the player, and so clears
// the shared callbacks and preferences itself.
TEST(ClientPlayerVolumeTest, TheVolumeIsStoredAsTextAndReadByTheNextPlayer)
{
    CQZClientEngine::SetClientEngineCallbacks(&clientkit_test::kApplicationCallbacks);
    auto* platform = engine_test::FakeMediaPlatform::Make();
    auto* session = engine_test::MakeReferenced(new CQZAudioSession);
    ASSERT_EQ(session->Init(platform), QZR_OK);
    CQZAudioPlayer* audioPlayer = nullptr;
    ASSERT_EQ(session->CreateAudioPlayer(audioPlayer), QZR_OK);
    auto* engine = engine_test::MakeReferenced(new FakeClientEngine);
    RecordedCallbacks calls;
    SQZClientWindow window;
    // Each call puts a new client and engine player over the same audio player, so the device
    // volume carries over from one client to the next. The local player reference can go, since
    // the client is used after it.
    auto makeClient = [&] {
        auto* player = engine_test::MakeReferenced(new FakeEnginePlayer(platform));
        player->Attach(IID_IQZAudioPlayer, static_cast<IQZAudioPlayer*>(audioPlayer));
        CQZClientPlayer* client = CQZClientPlayer::Create(engine, player, &window, calls.UserInfo(), &calls.table);
        player->Release();
        return client;
    };

    // Without a stored preference the volume starts at 100.
    IQZVolume* device = nullptr;
    ASSERT_EQ(session->GetDeviceVolume(device), QZR_OK);
    // Set to 20 so that the 100 read below can't be a volume the device already had.
    device->SetVolume(20);
    CQZClientPlayer* first = makeClient();
    EXPECT_EQ(first->GetVolume(), 100);
    first->SetVolume(7);
    // The length is given explicitly because the stored value contains zero bytes, at which a
    // plain C string would end.
    EXPECT_EQ(clientkit_test::g_preferences["volume"], std::string("7\0\0\0", 4));
    first->SetVolume(100);
    EXPECT_EQ(clientkit_test::g_preferences["volume"], std::string("100\0", 4));
    first->Mute(true);
    EXPECT_TRUE(first->IsMuted());
    first->Release();

    // The device is moved away from 64, so the second client can get that value only from the
    // preference.
    device->SetVolume(30);
    clientkit_test::g_preferences["volume"] = std::string("64\0\0", 4);
    CQZClientPlayer* second = makeClient();
    EXPECT_EQ(second->GetVolume(), 64);
    second->Release();

    // Without the preference entries the device's own volume stays.
    CQZClientEngine::SetClientEngineCallbacks(nullptr);
    CQZClientPlayer* third = makeClient();
    // The 64 is what the second client left on the device. The device accepts the change to 50
    // afterwards, but the stored text stays as it was.
    EXPECT_EQ(third->GetVolume(), 64);
    third->SetVolume(50);
    EXPECT_EQ(clientkit_test::g_preferences["volume"], std::string("64\0\0", 4));
    third->Release();

    device->Release();
    // The audio player is closed through its session, and its reference released, before the
    // session itself is closed.
    session->CloseAudioPlayer(audioPlayer);
    audioPlayer->Release();
    session->Close();
    session->Release();
    engine->Release();
    platform->Close();
    platform->Release();
    clientkit_test::g_preferences.clear();
}

}  // namespace
