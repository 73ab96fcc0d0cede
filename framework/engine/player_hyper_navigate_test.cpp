// The player's navigator on a real player with scripted sources: the "command:" table,
// client navigators that implement a request or leave it to the player, opening URLs in the
// player (the newest of one pass, once; no local URL from a server's presentation), the
// advertising-cookie request through the file-system manager to a stand-in HTTP file system
// with its redirect, and "command:pause()" from a renderer pausing the player.
#include "framework/engine/player_hyper_navigate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/runtime/qz_file_system_manager.h"
#include "tests/support/engine/fake_http_file_system.h"
#include "tests/support/framework_plugin_handler_fake.h"

namespace engine_test {
namespace {

// A client navigator: every request is logged ("<url> <target>", and " with context" when a
// context came along); "command:" URLs and the target "_player" get commandAnswer, the rest
// otherAnswer. Answers IQZHyperNavigateWithContext only when told to.
class RecordingNavigator final : public IQZHyperNavigate, public IQZHyperNavigateWithContext {
public:
    explicit RecordingNavigator(bool bWithContext) : m_bWithContext(bWithContext) {}
    virtual ~RecordingNavigator() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZHyperNavigate), QZ_QI_ENTRY(IQZHyperNavigate),
            {&IID_IQZHyperNavigateWithContext,
             m_bWithContext ? static_cast<IQZHyperNavigateWithContext*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT GoToURL(const char* pszURL, const char* pszTarget) override
    {
        return Answer(pszURL, pszTarget, nullptr);
    }
    QZRESULT ExecuteWithContext(const char* pszURL, const char* pszTarget, const char*, const char*, IQZValues*,
                                IUnknown* pContext) override
    {
        return Answer(pszURL, pszTarget, pContext);
    }

    std::vector<std::string> log;
    IUnknown* lastContext = nullptr;
    QZRESULT commandAnswer = QZR_NOTIMPL;
    QZRESULT otherAnswer = QZR_OK;

private:
    QZRESULT Answer(const char* pszURL, const char* pszTarget, IUnknown* pContext)
    {
        log.push_back(std::string(pszURL ? pszURL : "(null)") + " " + (pszTarget ? pszTarget : "(null)") +
                      (pContext ? " with context" : ""));
        lastContext = pContext;
        const bool bForPlayer = (pszURL && strncasecmp(pszURL, "command:", 8) == 0) ||
                                (pszTarget && strcasecmp(pszTarget, "_player") == 0);
        return bForPlayer ? commandAnswer : otherAnswer;
    }

    const bool m_bWithContext;
};

class HyperNavigateTest : public PlayerRoadTest {
protected:
    void TearDown() override
    {
        if (m_pNavigator) {
            m_pNavigator->Close();
            m_pNavigator->Release();
        }
        QZReleaseAndNull(m_pClient);
        PlayerRoadTest::TearDown();
    }

    // A navigator of the player, with a recording client navigator of the kind (or none).
    PlayerHyperNavigate* Navigator(bool bClient = false, bool bWithContext = false)
    {
        m_pNavigator = new PlayerHyperNavigate(player);
        m_pNavigator->AddRef();
        if (bClient) {
            m_pClient = new RecordingNavigator(bWithContext);
            m_pClient->AddRef();
        }
        EXPECT_EQ(m_pNavigator->Init(AsUnknown(player), m_pClient, bWithContext ? m_pClient : nullptr), QZR_OK);
        return m_pNavigator;
    }
    // Opens the URL and plays until the player plays.
    void OpenAndPlay(const char* pszURL = "http://h/clip")
    {
        player->defaultScript.content = AudioVideoContent(200000, 1000);
        ASSERT_EQ(player->OpenURL(pszURL), QZR_OK);
        ASSERT_EQ(player->Begin(), QZR_OK);
        ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    }
    bool Paused() { return PumpUntil([this] { return sinks->states.back() == QZ_CLIENT_STATE_PAUSED; }, 50); }

    RecordingNavigator* m_pClient = nullptr;

private:
    PlayerHyperNavigate* m_pNavigator = nullptr;
};

TEST_F(HyperNavigateTest, CommandsControlThePlayer)
{
    PlayerHyperNavigate* navigator = Navigator();
    OpenAndPlay();
    struct Case {
        const char* url;
        QZRESULT expected;
        const char* preSeek;
    };
    const Case cases[] = {
        {"command:seek(1:30)", QZR_OK, "PreSeek 90000"},
        {"command:seek(2.5)", QZR_OK, "PreSeek 2500"},
        {"command:SEEK(10)", QZR_OK, "PreSeek 10000"},
        {"command:seek", QZR_FAIL, nullptr},
        {"command:seek)10(", QZR_FAIL, nullptr},
        {"command:rewind()", QZR_NOTIMPL, nullptr},
        {"command:play(1)", QZR_NOTIMPL, nullptr},
        {"command:pause(now)", QZR_NOTIMPL, nullptr},
        {"command:previousclip()", QZR_NOTIMPL, nullptr},
        {"command:nextclip()", QZR_NOTIMPL, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const size_t before = sinks->log.size();
        EXPECT_EQ(navigator->GoToURL(c.url, nullptr), c.expected);
        Pump(10);
        std::vector<std::string> seeks;
        for (size_t i = before; i < sinks->log.size(); ++i) {
            const std::string& entry = sinks->log[i];
            if (entry.compare(0, 8, "PreSeek ") == 0)
                seeks.push_back("PreSeek " + entry.substr(entry.rfind(' ') + 1));
        }
        EXPECT_EQ(seeks, c.preSeek ? std::vector<std::string>{c.preSeek} : std::vector<std::string>{});
    }
    EXPECT_TRUE(player->IsPlaying());

    EXPECT_EQ(navigator->GoToURL("command:pause()", nullptr), QZR_OK);
    EXPECT_TRUE(Paused());
    EXPECT_EQ(navigator->GoToURL("command:Play()", nullptr), QZR_OK);
    EXPECT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    EXPECT_EQ(navigator->GoToURL("command:stop()", nullptr), QZR_OK);
    EXPECT_FALSE(player->IsPlaying());
}

TEST_F(HyperNavigateTest, ClipCommandsMoveBetweenGroupsWithinTheirBounds)
{
    PlayerHyperNavigate* navigator = Navigator();
    OpenAndPlay();
    AddGroup("http://h/second");
    IQZGroupManager* groups = Groups();
    uint16_t current = 9;

    EXPECT_EQ(navigator->GoToURL("command:previousclip()", nullptr), QZR_NOTIMPL);
    groups->GetCurrentGroup(current);
    EXPECT_EQ(current, 0u);
    EXPECT_EQ(navigator->GoToURL("command:nextclip()", nullptr), QZR_OK);
    groups->GetCurrentGroup(current);
    EXPECT_EQ(current, 1u);
    EXPECT_EQ(navigator->GoToURL("command:NextClip()", nullptr), QZR_NOTIMPL);
    groups->GetCurrentGroup(current);
    EXPECT_EQ(current, 1u);
    EXPECT_EQ(navigator->GoToURL("command:previousclip()", nullptr), QZR_OK);
    groups->GetCurrentGroup(current);
    EXPECT_EQ(current, 0u);
    groups->Release();
}

TEST_F(HyperNavigateTest, TheClientNavigatorIsAskedFirst)
{
    struct Case {
        const char* name;
        bool withContext;
        QZRESULT clientAnswer;
        bool paused;
    };
    const Case cases[] = {
        {"plain, not implemented", false, QZR_NOTIMPL, true},
        {"plain, done", false, QZR_OK, false},
        {"with context, not implemented", true, QZR_NOTIMPL, true},
        {"with context, done", true, QZR_OK, false},
    };
    OpenAndPlay();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!player->IsPlaying()) {
            ASSERT_EQ(player->Begin(), QZR_OK);
            ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
        }
        auto* navigator = new PlayerHyperNavigate(player);
        navigator->AddRef();
        auto* client = new RecordingNavigator(c.withContext);
        client->AddRef();
        client->commandAnswer = c.clientAnswer;
        ASSERT_EQ(navigator->Init(AsUnknown(player), client, c.withContext ? client : nullptr), QZR_OK);

        EXPECT_EQ(navigator->GoToURL("command:pause()", nullptr), QZR_OK);
        EXPECT_EQ(client->log, std::vector<std::string>{"command:pause() (null)"});
        EXPECT_EQ(Paused(), c.paused);

        navigator->Close();
        navigator->Release();
        client->Release();
    }
}

TEST_F(HyperNavigateTest, PlayerTargetsOpenTheNewestURLOnceFromTheScheduler)
{
    PlayerHyperNavigate* navigator = Navigator();
    OpenAndPlay();
    EXPECT_EQ(navigator->GoToURL("http://h/one", "_player"), QZR_OK);
    EXPECT_EQ(navigator->GoToURL("http://h/two", "_PLAYER"), QZR_OK);
    EXPECT_EQ(SetUpURLs(), std::vector<std::string>{"http://h/clip"});
    ASSERT_TRUE(PumpUntil([this] { return SetUpURLs().size() > 1; }));
    Pump(100);
    EXPECT_EQ(SetUpURLs(), (std::vector<std::string>{"http://h/clip", "http://h/two"}));
    EXPECT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));

    // Another target, or none, is not served here.
    EXPECT_EQ(navigator->GoToURL("http://h/three", "_blank"), QZR_FAIL);
    EXPECT_EQ(navigator->GoToURL("http://h/three", nullptr), QZR_FAIL);
}

TEST_F(HyperNavigateTest, AClosedNavigatorOpensNothing)
{
    PlayerHyperNavigate* navigator = Navigator();
    OpenAndPlay();
    EXPECT_EQ(navigator->GoToURL("http://h/one", "_player"), QZR_OK);
    navigator->Close();
    Pump(100);
    EXPECT_EQ(SetUpURLs(), std::vector<std::string>{"http://h/clip"});
}

TEST_F(HyperNavigateTest, AServersPresentationMayNotOpenLocalURLs)
{
    PlayerHyperNavigate* navigator = Navigator();
    OpenAndPlay("http://h/clip");
    for (const char* url : {"file:///etc/passwd", "FD:3", "fileproxy:/x", "mem:1234"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(navigator->GoToURL(url, "_player"), QZR_FAIL);
    }
    Pump(100);
    EXPECT_EQ(SetUpURLs(), std::vector<std::string>{"http://h/clip"});
}

TEST_F(HyperNavigateTest, ALocalPresentationMayOpenLocalURLs)
{
    PlayerHyperNavigate* navigator = Navigator();
    OpenAndPlay("file:///media/clip.qzm");
    EXPECT_EQ(navigator->GoToURL("file:///media/next.qzm", "_player"), QZR_OK);
    EXPECT_TRUE(PumpUntil([this] { return SetUpURLs().size() == 2; }));
}

TEST_F(HyperNavigateTest, RequestsNeedInitAndAURL)
{
    auto* navigator = new PlayerHyperNavigate(player);
    navigator->AddRef();
    EXPECT_EQ(navigator->GoToURL("command:play()", nullptr), QZR_NOT_INITIALIZED);
    EXPECT_EQ(navigator->Execute("http://h/x", "_player", nullptr, nullptr, nullptr), QZR_NOT_INITIALIZED);
    EXPECT_EQ(navigator->Init(nullptr, nullptr, nullptr), QZR_UNEXPECTED);
    ASSERT_EQ(navigator->Init(AsUnknown(player), nullptr, nullptr), QZR_OK);
    EXPECT_EQ(navigator->GoToURL(nullptr, "_player"), QZR_FAIL);
    EXPECT_EQ(navigator->Hint("http://h/x", "_player", nullptr), QZR_NOTIMPL);
    navigator->Close();
    navigator->Release();
}

class AdsCookiesTest : public HyperNavigateTest {
protected:
    void SetUp() override
    {
        HyperNavigateTest::SetUp();
        handler = mirovo::testing::FakePlugin2Handler::CreateWithFileSystems();
        handler->SetMaker(1, [this]() -> IUnknown* {
            auto* fileSystem = new FakeHTTPFileSystem(http);
            fileSystem->AddRef();
            return static_cast<IQZPlugin*>(fileSystem);
        });
        platform->SetPluginHandler(handler);
        QZFileSystemManager::ResetMountTable();
    }
    void TearDown() override
    {
        platform->SetPluginHandler(nullptr);
        handler->Release();
        HyperNavigateTest::TearDown();
    }

    mirovo::testing::FakePlugin2Handler* handler = nullptr;
    FakeHTTPLog http;
};

TEST_F(AdsCookiesTest, TheCookieRequestsRedirectGoesToTheClientNavigator)
{
    PlayerHyperNavigate* navigator = Navigator(true);
    http.location = "http://ads.h/landing";
    EXPECT_EQ(navigator->GoToURL("command:adscookies(http://ads.h/cookie?id=7)", nullptr), QZR_OK);
    EXPECT_EQ(http.opened, std::vector<std::string>{"http://ads.h/cookie?id=7"});
    // The request carries the identity headers of every source request.
    EXPECT_EQ(http.identified, std::vector<bool>{true});
    EXPECT_EQ(m_pClient->log, (std::vector<std::string>{"command:adscookies(http://ads.h/cookie?id=7) (null)",
                                                        "http://ads.h/landing (null)"}));
    EXPECT_EQ(http.followed, 0u);
}

TEST_F(AdsCookiesTest, OnlyWebURLsAreRequestedAndOnlyWebLocationsHandedOn)
{
    PlayerHyperNavigate* navigator = Navigator(true);
    for (const char* url : {"command:adscookies(file:///etc/passwd)", "command:adscookies(rtsp://h/x)",
                            "command:adscookies()"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(navigator->GoToURL(url, nullptr), QZR_FAIL);
    }
    EXPECT_TRUE(http.opened.empty());

    for (const char* location : {"file:///etc/passwd", "javascript:alert(1)", "mem:1"}) {
        SCOPED_TRACE(location);
        http.location = location;
        m_pClient->log.clear();
        EXPECT_EQ(navigator->GoToURL("command:adscookies(http://ads.h/cookie)", nullptr), QZR_OK);
        EXPECT_EQ(m_pClient->log, std::vector<std::string>{"command:adscookies(http://ads.h/cookie) (null)"});
    }
    EXPECT_EQ(http.opened.size(), 3u);
    EXPECT_EQ(http.followed, 0u);
}

// The player's own navigator, made with a client context whose navigator also takes the
// context of a request.
class SourceNavigationTest : public PlayerRoadTest {
protected:
    void PrepareClientContext(FakeClientContext* pContext) override
    {
        client = new RecordingNavigator(true);
        client->commandAnswer = QZR_OK;
        pContext->Offer(IID_IQZHyperNavigate, static_cast<IQZHyperNavigate*>(client));
        pContext->Offer(IID_IQZHyperNavigateWithContext, static_cast<IQZHyperNavigateWithContext*>(client));
    }
    RecordingNavigator* client = nullptr;
};

TEST_F(SourceNavigationTest, ASourcesRequestReachesTheClientWithTheSourceAsContext)
{
    ASSERT_EQ(player->OpenURL("rtsp://h/dir/clip"), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !player->netSources.empty(); }));
    QZSource* source = player->netSources[0];
    EXPECT_EQ(source->Execute("/other", "_player", nullptr, nullptr, nullptr), QZR_OK);
    EXPECT_EQ(client->log, std::vector<std::string>{"rtsp://h:554/other _player with context"});
    EXPECT_EQ(client->lastContext, static_cast<IUnknown*>(static_cast<IQZStreamSource*>(source)));
    // The client opens it: the player does not.
    Pump(100);
    EXPECT_EQ(SetUpURLs().size(), 1u);
}

// The player's own navigator, made with the client context, which offers the framework's
// navigator (it leaves "command:" URLs to the player).
class RendererNavigationEndToEnd : public PlayerRoadTest {
protected:
    void PrepareClientContext(FakeClientContext* pContext) override
    {
        auto* navigator = new QZHyperNavigate;
        navigator->AddRef();
        ASSERT_EQ(navigator->Init(platform), QZR_OK);
        pContext->Offer(IID_IQZHyperNavigate, static_cast<IQZHyperNavigate*>(navigator));
        navigator->Release();
    }
};

TEST_F(RendererNavigationEndToEnd, APauseCommandFromARendererPausesThePlayer)
{
    ASSERT_NE(player->GetHyperNavigate(), nullptr);
    player->defaultScript.content = AudioVideoContent(10000);
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying() && Renderer("twx"); }));

    FakeRenderer* video = Renderer("twx");
    QZRESULT navigation = QZR_UNEXPECTED;
    video->onTimeSync = [video, &navigation](uint32_t ulTime) {
        if (ulTime < 1000 || navigation != QZR_UNEXPECTED)
            return;
        IQZHyperNavigate* navigator = nullptr;
        video->player->QueryInterface(IID_IQZHyperNavigate, reinterpret_cast<void**>(&navigator));
        navigation = navigator ? navigator->GoToURL("command:pause()", nullptr) : QZR_NOINTERFACE;
        QZReleaseAndNull(navigator);
    };
    ASSERT_TRUE(PumpUntil([&navigation] { return navigation != QZR_UNEXPECTED; }));
    EXPECT_EQ(navigation, QZR_OK);
    EXPECT_TRUE(PumpUntil([this] { return sinks->states.back() == QZ_CLIENT_STATE_PAUSED; }, 50));
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(sinks->Count("Pause"), 1);
    video->onTimeSync = nullptr;
}

} // namespace
} // namespace engine_test
