// The player's advertising-cookie request over the real HTTP file system and a loopback server:
// the request goes out once with the identity headers of every source request, and the server's
// redirect reaches the client's navigator instead of being followed by the file object.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "framework/engine/player_hyper_navigate.h"
#include "framework/engine/player_road_test_fixture.h"
#include "framework/runtime/qz_file_system_manager.h"
#include "framework/sources/client_net_services_shim.h"
#include "framework/sources/httpfsys/http_file_system.h"
#include "tests/support/framework_plugin_handler_fake.h"
#include "tests/support/loopback_scripted_server.h"

namespace {

// The client's navigator: every request is logged as "<url> <target>"; "command:" URLs are
// left to the player.
class AdsClientNavigator final : public IQZHyperNavigate {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZHyperNavigate), QZ_QI_ENTRY(IQZHyperNavigate)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GoToURL(const char* pszURL, const char* pszTarget) override
    {
        const std::string url = pszURL ? pszURL : "(null)";
        log.push_back(url + " " + (pszTarget ? pszTarget : "(null)"));
        return url.rfind("command:", 0) == 0 ? QZR_NOTIMPL : QZR_OK;
    }
    std::vector<std::string> log;

private:
    virtual ~AdsClientNavigator() = default;
};

class HTTPAdsCookieTest : public engine_test::PlayerRoadTest {
protected:
    void SetUp() override
    {
        PlayerRoadTest::SetUp();
        // The platform's clock moves only when the test says: no time limit may end the exchange.
        platform->Preferences()->SetText("ConnectionTimeout", "3600");
        platform->Preferences()->SetText("ServerTimeout", "3600");
        platform->Preferences()->SetText("NetworkThreading", "1");
        ASSERT_EQ(CQZClientNetServicesShim::CreateObject(&m_pNetServices), QZR_OK);
        m_pNetServices->AddRef();
        m_pNetServices->RegisterContext(platform);
        platform->Offer(IID_IQZNetServices, static_cast<IQZNetServices*>(m_pNetServices));
        m_pHandler = mirovo::testing::FakePlugin2Handler::CreateWithFileSystems();
        m_pHandler->SetMaker(1, []() -> IUnknown* {
            IUnknown* pFileSystem = nullptr;
            HTTPFSYS_QZCREATEINSTANCE(&pFileSystem);
            return pFileSystem;
        });
        platform->SetPluginHandler(m_pHandler);
        QZFileSystemManager::ResetMountTable();
        m_pClient->AddRef();
        m_pNavigator = new PlayerHyperNavigate(player);
        m_pNavigator->AddRef();
        ASSERT_EQ(m_pNavigator->Init(engine_test::AsUnknown(player), m_pClient, nullptr), QZR_OK);
    }
    void TearDown() override
    {
        m_pNavigator->Close();
        m_pNavigator->Release();
        m_pClient->Release();
        platform->SetPluginHandler(nullptr);
        m_pHandler->Release();
        QZFileSystemManager::ResetMountTable();
        m_pNetServices->Close();
        m_pNetServices->Release();
        PlayerRoadTest::TearDown();
    }
    // Runs the scheduler until the condition holds or ten seconds pass; the network thread
    // does the socket work meanwhile.
    template <class Condition>
    bool WaitFor(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Pump(1);
            std::this_thread::yield();
        }
        return true;
    }

    CQZClientNetServicesShim* m_pNetServices = nullptr;
    mirovo::testing::FakePlugin2Handler* m_pHandler = nullptr;
    AdsClientNavigator* m_pClient = new AdsClientNavigator;
    PlayerHyperNavigate* m_pNavigator = nullptr;
};

TEST_F(HTTPAdsCookieTest, TheServersRedirectGoesToTheClientNavigatorAndIsNotFollowed)
{
    std::string landing;
    LoopbackScriptedServer server([&landing](LoopbackScriptedServer::Connection& connection, int) {
        if (!connection.ReadRequest().empty())
            connection.Send("HTTP/1.1 302 Found\r\nLocation: " + landing + "\r\nContent-Length: 0\r\n\r\n");
    });
    landing = server.urlFor("/landing");
    const std::string command = "command:adscookies(" + server.urlFor("/cookie?id=7") + ")";

    EXPECT_EQ(m_pNavigator->GoToURL(command.c_str(), nullptr), QZR_OK);
    ASSERT_TRUE(WaitFor([&] { return m_pClient->log.size() >= 2; }));
    EXPECT_EQ(m_pClient->log, (std::vector<std::string>{command + " (null)", landing + " (null)"}));

    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /cookie?id=7 HTTP/1.1\r\n", 0), 0u) << requests[0];
    // The identity header of every source request goes along.
    EXPECT_NE(requests[0].find("\r\nGUID: "), std::string::npos) << requests[0];
    // The landing page is the client's to open: the file object never asks for it.
    for (int i = 0; i < 20; ++i)
        Pump(1);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Connections(), 1);
}

}  // namespace
