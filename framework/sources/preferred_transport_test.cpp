#include "framework/sources/preferred_transport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/net/net_results.h"
#include "framework/sources/net_source_setup.h"
#include "framework/sources/proxy_manager.h"
#include "tests/support/engine/fake_engine.h"
#include "tests/support/engine/fake_net_interfaces.h"
#include "tests/support/process_temporary_paths.h"

namespace {

using engine_test::FakeEngine;
using engine_test::FakeMediaPlatform;

// A manager on a fake engine whose preferences put the transport file in a folder of this
// process's own.
class TransportWorld {
public:
    TransportWorld()
    {
        folder = processTemporaryPath("transport");
        std::filesystem::remove_all(folder);
        Prefs().SetText("UserSDKDataPath", folder.string());
    }
    ~TransportWorld()
    {
        CloseManager();
        platform->Close();
        engine->Release();
        platform->Release();
        std::filesystem::remove_all(folder);
    }
    FakePreferences& Prefs() { return *platform->Preferences(); }
    CQZPreferredTransportManager& Manager()
    {
        if (!manager) {
            manager = new CQZPreferredTransportManager(engine);
            manager->AddRef();
        }
        return *manager;
    }
    void CloseManager()
    {
        if (manager) {
            manager->Close();
            QZReleaseAndNull(manager);
        }
    }
    QZPreferredTransport* Entry(const char* host, int32_t protocol = kProtocolRTSP)
    {
        IQZPreferredTransport* entry = nullptr;
        EXPECT_EQ(Manager().GetPrefTransport(host, protocol, entry), QZR_OK);
        held.emplace_back(entry);
        return static_cast<QZPreferredTransport*>(entry);
    }
    std::string FileText()
    {
        std::ifstream in(Manager().FilePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    FakeMediaPlatform* platform = FakeMediaPlatform::Make();
    FakeEngine* engine = FakeEngine::Make(platform);
    CQZPreferredTransportManager* manager = nullptr;
    std::filesystem::path folder;

private:
    struct Releaser {
        void operator()(IQZPreferredTransport* p) const
        {
            if (p)
                p->Release();
        }
    };
    std::vector<std::unique_ptr<IQZPreferredTransport, Releaser>> held;
};

class RecordingSink final : public IQZPreferredTransportSink {
public:
    virtual ~RecordingSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPreferredTransportSink),
                                      QZ_QI_ENTRY(IQZPreferredTransportSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT TransportSucceeded(int32_t lMode, uint16_t unPort) override
    {
        calls.push_back("Succeeded " + std::to_string(lMode) + " " + std::to_string(unPort));
        return QZR_OK;
    }
    QZRESULT TransportFailed() override { return calls.push_back("Failed"), QZR_OK; }
    QZRESULT TransportAborted() override { return calls.push_back("Aborted"), QZR_OK; }
    std::vector<std::string> calls;
};

TEST(PreferredTransport, MasterDomains)
{
    struct Case {
        const char* host;
        const char* domain;
    } cases[] = {
        {"media.example.com", "example.com"},
        {"a.b.example.COM", "example.COM"},
        {"live.stream.net", "stream.net"},
        {"www.bbc.co.uk", "bbc.co.uk"},
        {"a.www.bbc.co.uk", "bbc.co.uk"},
        {"example.com", "example.com"},
        {"server", "server"},
        {"media.example.de", "media.example.de"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetMasterDomain(c.host), c.domain) << c.host;

    TransportWorld world;
    world.Manager().Initialize();
    EXPECT_EQ(world.Entry("one.example.com"), world.Entry("two.example.com"));
    EXPECT_EQ(world.Entry("one.example.co.uk"), world.Entry("two.example.co.uk"));
    EXPECT_NE(world.Entry("a.one.example.de"), world.Entry("a.two.example.de"));
    EXPECT_NE(world.Entry("one.example.com", kProtocolRTSP), world.Entry("one.example.com", kProtocolQJA));
}

TEST(PreferredTransport, TrialIsSharedBetweenSourcesAndUDPIsRememberedAsMulticast)
{
    TransportWorld world;
    world.Manager().Initialize();
    QZPreferredTransport* entry = world.Entry("10.0.0.7");
    EXPECT_EQ(entry->GetState(), kTransportNotEstablished);
    int32_t mode = 9;
    uint16_t port = 9;
    ASSERT_EQ(entry->GetTransport(mode, port), QZR_OK);
    EXPECT_EQ(mode, kTransportMulticast);
    EXPECT_EQ(entry->GetState(), kTransportTrying);
    EXPECT_EQ(entry->GetTransport(mode, port), QZR_WOULD_BLOCK);

    auto* sink = new RecordingSink;
    sink->AddRef();
    EXPECT_EQ(entry->AddTransportSink(sink), QZR_OK);
    EXPECT_EQ(entry->AddTransportSink(sink), QZR_OK);
    EXPECT_EQ(entry->SetTransport(kTransportUDP, 0), QZR_OK);
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"Succeeded 0 0"}));
    EXPECT_EQ(entry->GetState(), kTransportEstablished);
    EXPECT_EQ(entry->RemoveTransportSink(sink), QZR_OK);
    EXPECT_EQ(entry->RemoveTransportSink(sink), QZR_UNEXPECTED);
    EXPECT_EQ(entry->AddTransportSink(nullptr), QZR_FAIL);
    sink->Release();
}

TEST(PreferredTransport, SwitchingOrder)
{
    TransportWorld world;
    world.Manager().Initialize();
    QZPreferredTransport* entry = world.Entry("a.example.com");
    int32_t mode = kTransportMulticast;
    // Multicast and UDP count as one: a multicast failure goes on to TCP, then cloaking.
    entry->SwitchTransport(QZR_NET_UDP, mode);
    EXPECT_EQ(mode, kTransportTCP);
    entry->SwitchTransport(QZR_NET_TCP, mode);
    EXPECT_EQ(mode, kTransportHTTPCloak);
    entry->SwitchTransport(QZR_OK, mode);
    EXPECT_EQ(mode, kTransportNone);

    QZPreferredTransport* other = world.Entry("b.example.org");
    mode = kTransportMulticast;
    other->SwitchTransport(QZR_NET_CONNECT, mode);
    EXPECT_EQ(mode, kTransportHTTPCloak);
    other->SwitchTransport(QZR_NET_CONNECT, mode);
    EXPECT_EQ(mode, kTransportNone);
}

TEST(PreferredTransport, TCPEntryIsOfferedAFasterTransportEveryThirdStart)
{
    TransportWorld world;
    world.Manager().Initialize();
    QZPreferredTransport* entry = world.Entry("media.example.com");
    int32_t mode;
    uint16_t port;
    entry->GetTransport(mode, port);
    entry->SetTransport(kTransportTCP, 0);
    for (int start = 1; start <= 2; ++start) {
        world.Manager().Initialize();
        EXPECT_EQ(world.Entry("media.example.com"), entry);
        EXPECT_EQ(entry->GetState(), kTransportEstablished) << start;
        EXPECT_EQ(entry->Transport(), kTransportTCP);
    }
    world.Manager().Initialize();
    world.Entry("media.example.com");
    EXPECT_EQ(entry->GetState(), kTransportNotEstablished);
    EXPECT_EQ(entry->Transport(), kTransportMulticast);
}

TEST(PreferredTransport, AutoTransportOffBuildsTheMaskFromTheAttempts)
{
    TransportWorld world;
    world.Prefs().SetText("AutoTransport", "0");
    world.Manager().Initialize();
    uint32_t mask = 99;
    ASSERT_EQ(world.Manager().GetTransportPreference(kProtocolRTSP, mask), QZR_OK);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(world.Manager().GetTransportPreference(7, mask), QZR_FAIL);
    QZPreferredTransport* entry = world.Entry("media.example.com");
    for (int32_t m = kTransportMulticast; m <= kTransportHTTPCloak; ++m)
        EXPECT_FALSE(entry->ValidateTransport(m));
    EXPECT_EQ(entry->Transport(), kTransportNone);

    world.Prefs().SetText("AttemptRTSPvTCP", "1");
    world.Prefs().SetText("AttemptRTSPvHTTP", "1");
    world.Manager().Initialize();
    world.Manager().GetTransportPreference(kProtocolRTSP, mask);
    EXPECT_EQ(mask, 12u);

    world.Prefs().SetText("AutoTransport", "1");
    world.Manager().Initialize();
    world.Manager().GetTransportPreference(kProtocolQJA, mask);
    EXPECT_EQ(mask, 31u);
    EXPECT_EQ(world.Prefs().m_values["AttemptQJAvUDP"], std::string("1", 2));
}

TEST(PreferredTransport, FileRoundTripSkipsDamagedLines)
{
    TransportWorld world;
    world.Manager().Initialize();
    QZPreferredTransport* entry = world.Entry("media.example.com");
    int32_t mode;
    uint16_t port;
    entry->GetTransport(mode, port);
    entry->SetTransport(kTransportHTTPCloak, 8080);
    entry->SetHTTPNG(1);
    world.Entry("untried.example.org");
    world.CloseManager();

    std::string path = (world.folder / "networkconfig_0.txt").string();
    std::ifstream in(path);
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    EXPECT_EQ(text.rfind("# Kaldor Preferred Transport File\n# This is a generated file!  Do not edit.\n\nlocalhost\t1\t", 0),
              0u)
        << text;
    EXPECT_NE(text.find("\nexample.com\t2\t2\t3\t8080\t"), std::string::npos) << text;
    EXPECT_EQ(text.find("example.org"), std::string::npos);
    EXPECT_EQ(world.Prefs().m_values["PreferredTransportFiles"], std::string("networkconfig_0.txt,0\0", 22));

    std::ofstream(path, std::ios::app) << "short.org\t2\t2\t1\t0\t5\t0\t0\n"
                                       << "empty.org\t2\t2\t1\t0\t5\t0\t0\t\n"
                                       << "numbers.org\t2\t2\tx\t0\t5\t0\t0\t0\r\n";
    world.Manager().Initialize();
    QZPreferredTransport* again = world.Entry("www.example.com");
    EXPECT_EQ(again->GetState(), kTransportEstablished);
    int32_t readMode;
    again->GetTransport(readMode, port);
    EXPECT_EQ(readMode, kTransportHTTPCloak);
    EXPECT_EQ(port, 8080);
    EXPECT_EQ(again->GetHTTPNG(), 1);
    EXPECT_EQ(world.Entry("www.short.org")->GetState(), kTransportNotEstablished);
    EXPECT_EQ(world.Entry("www.empty.org")->GetState(), kTransportNotEstablished);
    QZPreferredTransport* numbers = world.Entry("www.numbers.org");
    EXPECT_EQ(numbers->GetState(), kTransportEstablished);
    EXPECT_EQ(numbers->Transport(), kTransportMulticast);
}

TEST(PreferredTransport, VPNStartsOnTCP)
{
    TransportWorld world;
    auto* interfaces = new engine_test::FakeNetInterfaces;
    QZNetInterfaceInfo vpn;
    vpn.status = kNetInterfaceUp;
    vpn.description = "Cisco Systems VPN Adapter";
    QZNetInterfaceInfo lan;
    lan.status = kNetInterfaceUp;
    lan.hasAddress = true;
    lan.localAddress = 0xC0A80105;
    lan.networkNumber = 0xC0A80100;
    lan.prefixLength = 24;
    interfaces->interfaces = {vpn, lan};
    world.engine->Offer(IID_IQZNetInterfaces, interfaces);
    world.Manager().Initialize();
    EXPECT_TRUE(world.Manager().SawVPN());
    EXPECT_EQ(world.Manager().FilePath(), (world.folder / "networkconfig_C0A80100.txt").string());
    QZPreferredTransport* local = world.Entry("192.168.1.40");
    EXPECT_EQ(local->GetClass(), kClassLocal);
    int32_t mode;
    uint16_t port;
    local->GetTransport(mode, port);
    EXPECT_EQ(mode, kTransportTCP);
    EXPECT_EQ(world.Entry("10.9.9.9")->GetClass(), kClassRemote);
    EXPECT_EQ(interfaces->sinks.Snapshot().size(), 1u);
    world.CloseManager();
    EXPECT_TRUE(interfaces->sinks.Snapshot().empty());
}

TEST(PreferredTransport, ProxyExemptHostsAreLocal)
{
    TransportWorld world;
    auto* proxies = new CQZProxyManager;
    world.Prefs().SetText("NoProxyFor", "*.corp.example.com");
    world.engine->Offer(IID_IQZProxyManager, static_cast<IQZProxyManager*>(proxies));
    proxies->Initialize(world.engine);
    world.Manager().Initialize();
    EXPECT_EQ(world.Entry("media.corp.example.com")->GetClass(), kClassLocal);
    EXPECT_EQ(world.Entry("media.example.com")->GetClass(), kClassRemote);
    world.CloseManager();
    proxies->Close();
}

// A writer process saves the file over and over while this process reads it under the lock:
// every read sees a whole file, never an empty or half-written one.
TEST(PreferredTransport, ReadersNeverSeeAPartlyWrittenFile)
{
    TransportWorld world;
    world.Manager().Initialize();
    for (int i = 0; i < 200; ++i) {
        QZPreferredTransport* entry = world.Entry(("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250)).c_str());
        int32_t mode;
        uint16_t port;
        entry->GetTransport(mode, port);
        entry->SetTransport(kTransportTCP, 0);
    }
    ASSERT_EQ(world.Manager().SavePrefTransport(), QZR_OK);
    const std::string whole = world.FileText();
    const std::string path = world.Manager().FilePath();

    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        for (int i = 0; i < 60; ++i)
            if (world.Manager().SavePrefTransport() != QZR_OK)
                _exit(1);
        _exit(0);
    }
    int reads = 0;
    int status = 0;
    for (;;) {
        bool bDone = waitpid(writer, &status, WNOHANG) == writer;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        flock(fd, LOCK_EX);
        std::string text;
        char chunk[8192];
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<size_t>(n));
        flock(fd, LOCK_UN);
        close(fd);
        ++reads;
        ASSERT_EQ(text.size(), whole.size()) << "after " << reads << " reads";
        if (bDone)
            break;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A network source's side of its host's transport trial, answering the memory's calls.
class TrialSource final : public IQZPreferredTransportSink {
public:
    virtual ~TrialSource() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPreferredTransportSink),
                                      QZ_QI_ENTRY(IQZPreferredTransportSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT TransportSucceeded(int32_t lMode, uint16_t unPort) override
    {
        trial.Succeeded(entry, lMode, unPort, mode, port, connection);
        return QZR_OK;
    }
    QZRESULT TransportFailed() override { return QZR_OK; }
    QZRESULT TransportAborted() override
    {
        trial.Aborted(entry, mode, port, connection);
        return QZR_OK;
    }
    QZRESULT Begin() { return trial.Begin(entry, this, mode, port, connection); }

    IQZPreferredTransport* entry = nullptr;
    QZNetTransportTrial trial;
    int32_t mode = kTransportNone;
    uint16_t port = 0;
    int32_t connection = 0;
};

TEST(PreferredTransport, SourcesShareTheTrialOfTheirHost)
{
    TransportWorld world;
    world.Manager().Initialize();
    QZPreferredTransport* entry = world.Entry("10.0.0.9");
    auto* trying = new TrialSource;
    auto* waiting = new TrialSource;
    trying->AddRef();
    waiting->AddRef();
    trying->entry = waiting->entry = entry;

    // The first source tries; the second waits for it in connection state 4.
    EXPECT_EQ(trying->Begin(), QZR_OK);
    EXPECT_EQ(trying->trial.State(), kTransportNotEstablished);
    EXPECT_EQ(trying->mode, kTransportMulticast);
    EXPECT_EQ(waiting->Begin(), QZR_WOULD_BLOCK);
    EXPECT_EQ(waiting->connection, 4);
    EXPECT_EQ(waiting->trial.State(), kTransportTrying);

    // The trying source gives up: the waiting one takes the trial over.
    entry->AbortTransport();
    EXPECT_EQ(waiting->connection, 3);
    EXPECT_EQ(waiting->trial.State(), kTransportNotEstablished);
    EXPECT_EQ(entry->GetState(), kTransportTrying);
    // A redirected source ignores an abort.
    trying->connection = 8;
    trying->trial.Aborted(entry, trying->mode, trying->port, trying->connection);
    EXPECT_EQ(trying->connection, 8);

    // The first source comes back and waits; the new trier's TCP success reaches it.
    trying->connection = 0;
    EXPECT_EQ(trying->Begin(), QZR_WOULD_BLOCK);
    waiting->trial.Succeeded(entry, kTransportTCP, 0, waiting->mode, waiting->port, waiting->connection);
    EXPECT_EQ(waiting->trial.State(), kTransportEstablished);
    EXPECT_EQ(entry->GetState(), kTransportEstablished);
    EXPECT_EQ(trying->connection, 3);
    EXPECT_EQ(trying->mode, kTransportTCP);
    EXPECT_EQ(trying->trial.State(), kTransportEstablished);

    // A later source uses the established transport at once.
    auto* later = new TrialSource;
    later->AddRef();
    later->entry = entry;
    EXPECT_EQ(later->Begin(), QZR_OK);
    EXPECT_EQ(later->mode, kTransportTCP);
    EXPECT_EQ(later->connection, 0);

    entry->RemoveTransportSink(trying);
    entry->RemoveTransportSink(waiting);
    later->Release();
    waiting->Release();
    trying->Release();
}

} // namespace
