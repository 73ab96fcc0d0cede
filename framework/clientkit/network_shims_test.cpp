// The network shims over scripted network services that report from a thread of their own;
// the test's thread owns the platform's scheduler and pumps it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/clientkit/media_platform.h"
#include "framework/net/sock_addr_in4.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/sources/client_net_services_shim.h"
#include "tests/support/clientkit/platform_init_context.h"
#include "tests/support/net/scripted_network_services.h"

namespace {

using net_test::ScriptedNetworkServices;

// One report as the response heard it, together with the thread it was heard on.
struct ShimTestEvent {
    uint32_t event;
    QZRESULT status;
    uint32_t thread;
};

// Records events in the order of arrival. The scripted services report from their own thread, so
// both the writing and the reading of the list take the lock.
class ShimTestSocketResponse final : public IQZSocketResponse {
public:
    virtual ~ShimTestSocketResponse() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSocketResponse), QZ_QI_ENTRY(IQZSocketResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT EventPending(uint32_t ulEvent, QZRESULT status) override
    {
        std::lock_guard lock(mutex);
        events.push_back({ulEvent, status, QZGetCurrentThreadID()});
        return QZR_OK;
    }
    // Returns a copy, so a test can look through the events while more arrive.
    std::vector<ShimTestEvent> Events()
    {
        std::lock_guard lock(mutex);
        return events;
    }
    std::mutex mutex;
    std::vector<ShimTestEvent> events;
};

class ShimTestOtherResponses final : public IQZResolveResponse, public IQZListeningSocketResponse {
public:
    virtual ~ShimTestOtherResponses() { QZReleaseAndNull(accepted); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZResolveResponse), QZ_QI_ENTRY(IQZResolveResponse),
                                      QZ_QI_ENTRY(IQZListeningSocketResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GetAddrInfoDone(QZRESULT status, uint32_t ulCount, IQZSockAddr** ppAddresses) override
    {
        std::lock_guard lock(mutex);
        // The digit tells whether the status was a failure: "failed 1" for an error, "failed 0"
        // for a success without addresses.
        resolved = ulCount ? Describe(ppAddresses[0]) : "failed " + std::to_string(QZ_FAILED(status));
        return QZR_OK;
    }
    QZRESULT GetNameInfoDone(QZRESULT, const char*, const char*) override { return QZR_OK; }
    QZRESULT ConnectionAccepted(IQZSocket* pSocket, IQZSockAddr* pPeer) override
    {
        std::lock_guard lock(mutex);
        // Keeps the socket beyond the callback; the destructor gives the reference back.
        pSocket->AddRef();
        accepted = pSocket;
        peer = Describe(pPeer);
        return QZR_OK;
    }
    static std::string Describe(IQZSockAddr* address)
    {
        IQZBuffer* text = nullptr;
        address->GetAddr(text);
        std::string described = reinterpret_cast<const char*>(text->GetBuffer());
        text->Release();
        return described + ":" + std::to_string(address->GetPort());
    }
    std::mutex mutex;
    std::string resolved;
    std::string peer;
    IQZSocket* accepted = nullptr;
};

class NetworkShimsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        services->AddRef();
        // Installed before any platform is made, so that the platform's shims are built over the
        // scripted services and not the real ones.
        ScriptedNetworkServices::Install(services);
        context->AddRef();
    }
    // Kept apart from SetUp so that a test can set preferences or a clock first, and can start
    // more than one platform in turn.
    void StartPlatform()
    {
        platform = CQZMediaPlatform::CreateInstance(nullptr, nullptr);
        platform->AddRef();
        ASSERT_EQ(platform->Init(static_cast<IQZPreferences*>(context)), QZR_OK);
        ASSERT_EQ(platform->QueryInterface(IID_IQZNetServices, reinterpret_cast<void**>(&net)), QZR_OK);
        ASSERT_EQ(platform->QueryInterface(IID_IQZMediaPlatformKicker2, reinterpret_cast<void**>(&kicker)), QZR_OK);
        kicker->StartOnDemandKick(QZGetCurrentThreadID());
    }
    void TearDown() override
    {
        // Sockets go first, while the network services and the platform they came from still
        // exist.
        for (IQZSocket* socket : sockets) {
            socket->Close();
            socket->Release();
        }
        QZReleaseAndNull(kicker);
        QZReleaseAndNull(net);
        if (platform) {
            platform->Close();
            platform->Release();
        }
        // The scripted services are uninstalled only after the platform is closed, and released
        // after that.
        ScriptedNetworkServices::Install(nullptr);
        services->Release();
        context->Release();
        QZNetworkServicesHooks::SetIdlePass(nullptr);
    }
    // The fixture owns the socket and closes it in TearDown, so tests must not release it. It is
    // listed before Init, so it is cleaned up even when an expectation here fails.
    IQZSocket* NewSocket(uint32_t type, IQZSocketResponse* response, uint32_t mask)
    {
        IQZSocket* socket = nullptr;
        EXPECT_EQ(net->CreateSocket(socket), QZR_OK);
        sockets.push_back(socket);
        EXPECT_EQ(socket->Init(QZ_SOCK_FAMILY_IN4, type, QZ_SOCK_PROTO_ANY), QZR_OK);
        if (response)
            socket->SetResponse(response);
        socket->SelectEvents(mask);
        return socket;
    }
    // The host is in host order and the caller releases the address.
    IQZSockAddr* Address(uint32_t hostOrder, uint16_t port)
    {
        IQZSockAddr* address = nullptr;
        EXPECT_EQ(QZSockUtil::CreateAddrIN4(net, hostOrder, port, address), QZR_OK);
        return address;
    }
    // Runs the engine loop on this thread until the condition holds, the network thread's
    // reports included; false when it did not within the guard.
    template <class Condition>
    bool PumpUntil(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const uint32_t thread = QZGetCurrentThreadID();
        for (;;) {
            // Draining comes first, so that whatever the network reports put on the scheduler is
            // run by the kick in the same round. The condition is tested after the round, so at
            // least one round is always run.
            services->Drain();
            uint32_t sleepMs = 0;
            kicker->Kick2(thread, sleepMs);
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Not Wait2: after a wake-up it sleeps on until the next due time, which may be
            // never when the awaited report does not come, and the guard would not be reached.
            std::this_thread::yield();
        }
    }
    // Runs what the network thread and the scheduler have queued so far.
    void Settle()
    {
        // Several rounds, because a scheduler callback can start network work whose report needs a
        // further drain and kick. It serves the checks that something does not happen, where
        // PumpUntil would have nothing to wait for.
        for (int i = 0; i < 3; ++i) {
            services->Drain();
            uint32_t sleepMs = 0;
            kicker->Kick2(QZGetCurrentThreadID(), sleepMs);
        }
    }
    static std::string Text(IQZBuffer* buffer)
    {
        return std::string(reinterpret_cast<const char*>(buffer->GetBuffer()), buffer->GetSize());
    }
    // Counts whole lines that are equal, so "tcp read 4096" does not match a longer entry.
    size_t CountLogged(const std::vector<std::string>& log, const std::string& line)
    {
        return static_cast<size_t>(std::count(log.begin(), log.end(), line));
    }

    ScriptedNetworkServices* services = new ScriptedNetworkServices;
    clientkit_test::PlatformInitContext* context = new clientkit_test::PlatformInitContext;
    CQZMediaPlatform* platform = nullptr;
    IQZNetServices* net = nullptr;
    IQZMediaPlatformKicker2* kicker = nullptr;
    // Each entry holds one reference, given back in TearDown.
    std::vector<IQZSocket*> sockets;
};

TEST_F(NetworkShimsTest, InitTable)
{
    StartPlatform();
    IQZSocket* socket = nullptr;
    ASSERT_EQ(net->CreateSocket(socket), QZR_OK);
    sockets.push_back(socket);
    struct Case {
        uint32_t family, type, protocol;
        QZRESULT result;
    };
    // The rows explain each other: 4, 3, 1 and 2, 2, 1 succeed, so the first row fails by its
    // family 3, the second by its type 1 and the third by its protocol 0.
    const Case cases[] = {{3, 3, 1, QZR_FAIL}, {2, 1, 1, QZR_FAIL}, {2, 3, 0, QZR_FAIL}, {4, 3, 1, QZR_OK}, {2, 2, 1, QZR_OK}};
    for (const Case& c : cases)
        EXPECT_EQ(socket->Init(c.family, c.type, c.protocol), c.result) << c.family << c.type << c.protocol;
    // The last row decides. It also shows that a socket which has already been initialised accepts
    // another Init.
    EXPECT_EQ(socket->GetFamily(), 2u);
    EXPECT_EQ(socket->GetType(), 2u);
}

TEST_F(NetworkShimsTest, ConnectListMovesPastRefusalsAndReportsAFullRefusalOnTheEngineThread)
{
    StartPlatform();
    // The first two of the three listed addresses refuse, so the connect has to reach the third.
    services->refused = {"127.0.0.1:1001", "127.0.0.1:1002"};
    auto* response = new ShimTestSocketResponse;
    response->AddRef();
    IQZSocket* socket = NewSocket(QZ_SOCK_TYPE_TCP, response, QZ_SOCK_EVENT_CONNECT | QZ_SOCK_EVENT_WRITE);
    IQZSockAddr* list[] = {Address(0x7F000001, 1001), Address(0x7F000001, 1002), Address(0x7F000001, 1003)};
    ASSERT_EQ(socket->ConnectToAny(3, list), QZR_OK);
    ASSERT_TRUE(PumpUntil([&] { return response->Events().size() >= 2; }));
    const auto events = response->Events();
    // The first event heard is already the success: the two refusals on the way are not reported.
    EXPECT_EQ(events[0].event, QZ_SOCK_EVENT_CONNECT);
    EXPECT_EQ(events[0].status, QZR_OK);
    EXPECT_EQ(events[1].event, QZ_SOCK_EVENT_WRITE);
    IQZSockAddr* peer = nullptr;
    ASSERT_EQ(socket->GetPeerAddr(peer), QZR_OK);
    EXPECT_EQ(ShimTestOtherResponses::Describe(peer), "127.0.0.1:1003");
    peer->Release();

    // Every address refuses: the refusal is heard on this thread even though connect is not
    // selected, and the socket may connect again.
    services->refused.insert("127.0.0.1:1003");
    auto* refusedResponse = new ShimTestSocketResponse;
    refusedResponse->AddRef();
    // No event is selected, so a report that arrives here cannot be due to the mask.
    IQZSocket* refused = NewSocket(QZ_SOCK_TYPE_TCP, refusedResponse, 0);
    ASSERT_EQ(refused->ConnectToAny(3, list), QZR_OK);
    ASSERT_TRUE(PumpUntil([&] { return !refusedResponse->Events().empty(); }));
    const ShimTestEvent heard = refusedResponse->Events().front();
    EXPECT_EQ(heard.event, QZ_SOCK_EVENT_CONNECT);
    EXPECT_EQ(heard.status, QZR_SOCK_CONNREFUSED);
    // The scripted refusal comes from the network thread but must be heard on the thread that
    // pumps the scheduler.
    EXPECT_EQ(heard.thread, QZGetCurrentThreadID());
    // One attempt is from the first socket, which connected, and one from the second, which was
    // refused. The log was not taken before this point, so it holds both.
    EXPECT_EQ(CountLogged(services->TakeLog(), "tcp connect 127.0.0.1:1003"), 2u);
    EXPECT_EQ(refused->ConnectToOne(list[0]), QZR_OK);
    // TakeLog emptied the log just above, so this one line belongs to the new attempt.
    EXPECT_EQ(CountLogged(services->TakeLog(), "tcp connect 127.0.0.1:1001"), 1u);
    for (IQZSockAddr* address : list)
        address->Release();
    response->Release();
    refusedResponse->Release();
}

TEST_F(NetworkShimsTest, ReadsPeeksAndDataThatArrivesUnselected)
{
    StartPlatform();
    auto* response = new ShimTestSocketResponse;
    response->AddRef();
    IQZSocket* socket = NewSocket(QZ_SOCK_TYPE_TCP, response, QZ_SOCK_EVENT_CONNECT);
    IQZSockAddr* server = Address(0x7F000001, 554);
    ASSERT_EQ(socket->ConnectToOne(server), QZR_OK);
    ASSERT_TRUE(PumpUntil([&] { return !response->Events().empty(); }));
    // The shim starts one network read as soon as it is connected, although read is not selected.
    EXPECT_EQ(CountLogged(services->TakeLog(), "tcp read 4096"), 1u);

    IQZBuffer* got = nullptr;
    // Nothing has arrived yet, which is a would-block answer and not a failure of the connection.
    EXPECT_EQ(socket->Read(got), QZR_SOCK_WOULDBLOCK);
    // Bytes that arrive while read is not selected are kept for Read.
    services->tcpSockets.back()->Receive("abc");
    // Only drained, not kicked: the bytes are ready for Read without a turn of the scheduler.
    services->Drain();
    ASSERT_EQ(socket->Read(got), QZR_OK);
    EXPECT_EQ(Text(got), "abc");
    QZReleaseAndNull(got);
    // Taking the held bytes makes room, and the shim asks the network for the next 4096.
    ASSERT_TRUE(PumpUntil([&] { return CountLogged(services->TakeLog(), "tcp read 4096") == 1; }));

    services->tcpSockets.back()->Receive("def");
    services->Drain();
    IQZBuffer* first = nullptr;
    IQZBuffer* second = nullptr;
    ASSERT_EQ(socket->Peek(4096, first), QZR_OK);
    ASSERT_EQ(socket->Peek(4096, second), QZR_OK);
    // Peek hands out the held buffer itself and does not use it up, so both calls give the same
    // pointer, each with its own reference.
    EXPECT_EQ(first, second);
    Settle();
    // While "def" is still held no further network read starts, so unread data does not pile up in
    // the shim.
    EXPECT_EQ(CountLogged(services->TakeLog(), "tcp read 4096"), 0u);
    QZReleaseAndNull(first);
    QZReleaseAndNull(second);

    // Selecting read delivers the read event for what is held.
    socket->SelectEvents(QZ_SOCK_EVENT_CONNECT | QZ_SOCK_EVENT_READ);
    // The connect event is already in the list, so back() has an element from the first round on.
    ASSERT_TRUE(PumpUntil([&] { return response->Events().back().event == QZ_SOCK_EVENT_READ; }));
    ASSERT_EQ(socket->Read(got), QZR_OK);
    EXPECT_EQ(Text(got), "def");
    QZReleaseAndNull(got);
    server->Release();
    response->Release();
}

TEST_F(NetworkShimsTest, PendingEventsThatAreNotSelectedAreDropped)
{
    StartPlatform();
    auto* response = new ShimTestSocketResponse;
    response->AddRef();
    IQZSocket* socket = NewSocket(QZ_SOCK_TYPE_TCP, response, 0);
    IQZSockAddr* server = Address(0x7F000001, 554);
    ASSERT_EQ(socket->ConnectToOne(server), QZR_OK);
    // With nothing selected no event tells that the connect is done, so the first network read is
    // used as the sign.
    ASSERT_TRUE(PumpUntil([&] { return CountLogged(services->TakeLog(), "tcp read 4096") == 1; }));
    // Selected only after the connect has finished. The connect and write events that came up
    // before are gone and are not delivered late, unlike received bytes, which are kept.
    socket->SelectEvents(QZ_SOCK_EVENT_CONNECT | QZ_SOCK_EVENT_WRITE);
    Settle();
    EXPECT_TRUE(response->Events().empty());
    IQZBuffer* bytes = net_test::ScriptedBuffer("OPTIONS");
    ASSERT_EQ(socket->Write(bytes), QZR_OK);
    bytes->Release();
    ASSERT_TRUE(PumpUntil([&] { return !response->Events().empty(); }));
    // Exactly one event: the write that has just finished, with no trace of the connect.
    EXPECT_EQ(response->Events().size(), 1u);
    EXPECT_EQ(response->Events()[0].event, QZ_SOCK_EVENT_WRITE);
    server->Release();
    response->Release();
}

TEST_F(NetworkShimsTest, OptionTableAndTheDatagramSender)
{
    StartPlatform();
    auto* response = new ShimTestSocketResponse;
    response->AddRef();
    IQZSocket* tcp = NewSocket(QZ_SOCK_TYPE_TCP, response, 0);
    struct Case {
        uint32_t option;
        const char* logged;
    };
    // The left number is the option of the shim's interface, and the logged text shows the network
    // option it turns into, so 8 becomes 0 and 10 becomes 2. Option 9 has no counterpart and is
    // refused.
    const Case cases[] = {{8, "tcp option 0=1"}, {10, "tcp option 2=1"}, {11, "tcp option 4=1"},
                          {12, "tcp option 3=1"}, {15, "tcp option 6=1"}, {21, "tcp option 5=1"}, {9, nullptr}};
    for (const Case& c : cases) {
        // Emptied before each call, so that the log compared below holds only what this option
        // caused.
        services->TakeLog();
        EXPECT_EQ(tcp->SetOption(c.option, 1), c.logged ? QZR_OK : QZR_FAIL) << c.option;
        const auto log = services->TakeLog();
        if (c.logged) {
            EXPECT_EQ(log, std::vector<std::string>{c.logged}) << c.option;
        }
    }

    IQZSocket* udp = NewSocket(QZ_SOCK_TYPE_UDP, response, QZ_SOCK_EVENT_READ);
    // A datagram socket needs no connect: it starts to read after Init, and asks for 65535 bytes
    // where the stream socket asks for 4096.
    ASSERT_TRUE(PumpUntil([&] { return CountLogged(services->TakeLog(), "udp read 65535") == 1; }));
    // The sender is in host order: the bytes C0, A8, 01 and 05 read as 192.168.1.5.
    services->udpSockets.back()->Receive("dgram", 0xC0A80105, 6970);
    ASSERT_TRUE(PumpUntil([&] { return !response->Events().empty(); }));
    IQZBuffer* got = nullptr;
    IQZSockAddr* sender = nullptr;
    ASSERT_EQ(udp->ReadFrom(got, sender), QZR_OK);
    EXPECT_EQ(Text(got), "dgram");
    EXPECT_EQ(ShimTestOtherResponses::Describe(sender), "192.168.1.5:6970");
    got->Release();
    sender->Release();
    IQZSockAddr* unset = nullptr;
    // Receiving a datagram does not give the socket a peer; the sender is known only through
    // ReadFrom.
    EXPECT_EQ(udp->GetPeerAddr(unset), QZR_FAIL);
    response->Release();
}

TEST_F(NetworkShimsTest, ListenerAcceptsAndResolverAnswersWithTheServicePort)
{
    StartPlatform();
    auto* responses = new ShimTestOtherResponses;
    responses->AddRef();
    IQZListeningSocket* listener = nullptr;
    ASSERT_EQ(net->CreateListeningSocket(listener), QZR_OK);
    // A listener has no use without someone to hand connections to, so a null response is refused.
    EXPECT_EQ(listener->Init(2, 3, 1, nullptr), QZR_FAIL);
    ASSERT_EQ(listener->Init(4, 3, 1, responses), QZR_OK);
    // Family 4 is accepted by Init but reported as 2.
    EXPECT_EQ(listener->GetFamily(), 2u);
    IQZSockAddr* local = Address(0x7F000001, 8554);
    ASSERT_EQ(listener->Listen(local), QZR_OK);
    EXPECT_EQ(services->TakeLog(), std::vector<std::string>{"listen " + std::to_string(0x0100007Fu) + ":8554"});
    EXPECT_EQ(listener->SetOption(9, 1), QZR_FAIL);
    services->listenSockets.back()->Accept(0x7F000001, 50000);
    // No kick is needed here: the accept is reported while the network services are drained.
    ASSERT_TRUE(services->Drain());
    ASSERT_NE(responses->accepted, nullptr);
    EXPECT_EQ(responses->peer, "127.0.0.1:50000");
    IQZSockAddr* peer = nullptr;
    // The accepted socket knows its peer at once, without a connect of its own.
    ASSERT_EQ(responses->accepted->GetPeerAddr(peer), QZR_OK);
    EXPECT_EQ(ShimTestOtherResponses::Describe(peer), "127.0.0.1:50000");
    peer->Release();
    // Only closed: responses holds the reference and releases it in its destructor.
    responses->accepted->Close();

    services->hosts = {{"media.local", 0x7F000001}};
    IQZResolve* resolver = nullptr;
    ASSERT_EQ(net->CreateResolver(resolver), QZR_OK);
    ASSERT_EQ(resolver->Init(responses), QZR_OK);
    ASSERT_EQ(resolver->GetAddrInfo("media.local", "554", nullptr), QZR_OK);
    ASSERT_TRUE(services->Drain());
    EXPECT_EQ(responses->resolved, "127.0.0.1:554");
    // An unknown name is not an error of the call, which answers QZR_OK; the failure arrives
    // through GetAddrInfoDone. A null service is allowed, while a null host, tried below, fails at
    // once.
    ASSERT_EQ(resolver->GetAddrInfo("nowhere.local", nullptr, nullptr), QZR_OK);
    ASSERT_TRUE(services->Drain());
    EXPECT_EQ(responses->resolved, "failed 1");
    EXPECT_EQ(resolver->GetAddrInfo(nullptr, "554", nullptr), QZR_FAIL);
    resolver->Close();
    resolver->Release();
    listener->Close();
    listener->Release();
    local->Release();
    responses->Release();
}

// Global because the hooks below are lambdas without captures, and atomic because a hook may run
// on another thread than the test's.
std::atomic<int> g_shimTestIdlePasses{0};
// In microseconds, so the fake clock starts at 5 seconds. Only the differences matter, as it runs
// on from one case to the next.
std::atomic<uint64_t> g_shimTestTicksUs{5000000};

TEST_F(NetworkShimsTest, UnthreadedNetworkingIsPumpedEvery20MsOfSchedulerTime)
{
    // Replaced before a platform is started, so its scheduler measures the 20 ms on the fake clock
    // and the result does not depend on the speed of the machine.
    QZSetTickClock([] { return g_shimTestTicksUs.load(); });
    QZNetworkServicesHooks::SetIdlePass([] { g_shimTestIdlePasses.fetch_add(1); });
    // Moves the clock on, kicks once and returns the total of passes so far, not the passes of
    // this step.
    const auto passesAfter = [&](uint32_t advanceMs) {
        g_shimTestTicksUs.fetch_add(uint64_t{advanceMs} * 1000);
        uint32_t sleepMs = 0;
        kicker->Kick2(QZGetCurrentThreadID(), sleepMs);
        return g_shimTestIdlePasses.load();
    };
    struct Case {
        const char* threading;
        std::vector<int> passes;  // after 19, 1, 20 and 20 more milliseconds
    };
    // Unthreaded, the clock stands at 19, 20, 40 and 60 ms after the four steps, so a pass falls
    // due at the last three and the totals are 0, 1, 2 and 3. With the network thread the
    // scheduler does no pumping and the total stays 0.
    for (const Case& c : {Case{"0", {0, 1, 2, 3}}, Case{"1", {0, 0, 0, 0}}}) {
        g_shimTestIdlePasses = 0;
        // The preference is changed before StartPlatform, so each case needs a platform of its
        // own.
        context->values["NetworkThreading"] = c.threading;
        StartPlatform();
        std::vector<int> passes;
        for (uint32_t advance : {19u, 1u, 20u, 20u})
            passes.push_back(passesAfter(advance));
        EXPECT_EQ(passes, c.passes) << c.threading;
        QZReleaseAndNull(kicker);
        QZReleaseAndNull(net);
        platform->Close();
        platform->Release();
        // Tells TearDown that this platform is already closed and released.
        platform = nullptr;
    }
    // The clock is shared by the process, so the real one is put back for the tests that follow.
    QZSetTickClock(nullptr);
}

}  // namespace
