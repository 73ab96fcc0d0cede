// The TCP socket of the network services against a plain loopback peer, with the network
// thread and without, and what the services' objects share: the driver-instance count, the
// preference readers and the scheduled socket callback.
#include "framework/net/tcp_socket.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <vector>

#include "framework/net/net_test_context.h"
#include "framework/runtime/qz_buffer.h"

namespace {

using net_test::LoopbackPeer;
using net_test::NetTestContext;
using net_test::NetTestInterruptState;

// Keeps a list of what the socket reported, for the tests to compare after pumping; a failed read
// goes into the same list as text, so order is kept.
class TcpSocketTestResponse final : public IQZTCPResponse {
public:
    virtual ~TcpSocketTestResponse() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // IQZInterruptSafe is not offered, so the socket's query for it finds nothing and its
        // deliveries wait for system time when they come up at interrupt time.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZTCPResponse), QZ_QI_ENTRY(IQZTCPResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT ConnectDone(QZRESULT status) override
    {
        connects.push_back(status);
        return QZR_OK;
    }
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override
    {
        if (interrupt && interrupt->atInterrupt)
            ++calledAtInterrupt;
        reads.push_back(pBuffer ? std::string(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize())
                                : "failed " + std::to_string(status));
        if (rereader && pBuffer) {
            // Read may deliver before it returns, and then this method runs inside itself.
            // Counting at depth 0 alone gives one pass for the whole chain, however many
            // deliveries are in it.
            if (depth++ == 0)
                ++passes;
            rereader->Read(4096);
            --depth;
        }
        return QZR_OK;
    }
    QZRESULT WriteReady(QZRESULT) override
    {
        ++writeReady;
        return QZR_OK;
    }
    QZRESULT Closed(QZRESULT) override { return QZR_OK; }

    std::vector<QZRESULT> connects;
    std::vector<std::string> reads;
    int writeReady = 0;
    int calledAtInterrupt = 0;
    NetTestInterruptState* interrupt = nullptr;
    // When set, every delivery reads again from inside ReadDone; the passes are the deliveries
    // that no other delivery runs.
    IQZTCPSocket* rereader = nullptr;
    int depth = 0;
    int passes = 0;
};

// Returned with one reference for the caller, who can drop it right after Write because the socket
// takes its own.
IQZBuffer* TcpSocketTestBuffer(const std::string& bytes)
{
    auto* buffer = new CQZBuffer;
    buffer->AddRef();
    buffer->Set(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return buffer;
}

// Runs the socket against a loopback peer; the parameter says whether connections use the network
// thread.
class TcpSocketTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Preference answers outlive a context, so those of the last test are cleared first.
        QZNetResetPreferenceState();
        context->AddRef();
        context->Preferences()->SetText("NetworkThreading", GetParam() ? "1" : "0");
        ASSERT_EQ(QZNetworkServices::Create(context, services), QZR_OK);
        response->AddRef();
    }
    void TearDown() override
    {
        // The socket goes first: it uses the context without holding a reference on it.
        if (socket)
            socket->Release();
        response->Release();
        services->Close();
        services->Release();
        context->Close();
        context->Release();
        conn::m_bNetworkThreading = false;
    }
    bool Pump(const std::function<bool()>& done) { return context->PumpUntil(done, !GetParam()); }
    // Runs the scheduler for the given time, so that what would come comes.
    void PumpFor(uint32_t ulMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ulMs);
        Pump([&] { return std::chrono::steady_clock::now() >= until; });
    }
    void Connect()
    {
        ASSERT_EQ(services->CreateTCPSocket(socket), QZR_OK);
        ASSERT_EQ(socket->Init(response), QZR_OK);
        ASSERT_EQ(socket->Connect("127.0.0.1", peer.port), QZR_OK);
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(Pump([&] { return !response->connects.empty(); }));
        ASSERT_EQ(response->connects[0], QZR_OK);
    }
    // Gives access to WantWrite, which overrides nothing and so cannot be called through
    // IQZTCPSocket.
    QZTCPSocket* Socket() { return static_cast<QZTCPSocket*>(socket); }

    NetTestContext* context = new NetTestContext;
    QZNetworkServices* services = nullptr;
    TcpSocketTestResponse* response = new TcpSocketTestResponse;
    IQZTCPSocket* socket = nullptr;
    LoopbackPeer peer;
};

TEST_P(TcpSocketTest, AReadDeliversAtMostItsSizeAndNothingMoreUntilTheNextRead)
{
    Connect();
    ASSERT_EQ(socket->Read(4096), QZR_OK);
    EXPECT_EQ(socket->Read(4096), QZR_UNEXPECTED);
    const std::string bytes(10000, 'r');
    ASSERT_EQ(send(peer.peer, bytes.data(), bytes.size(), 0), 10000);
    ASSERT_TRUE(Pump([&] { return response->reads.size() == 1; }));
    EXPECT_EQ(response->reads[0].size(), 4096u);
    // Three polls' worth of time: the 5904 bytes left over must not be delivered without a new
    // Read.
    PumpFor(150);
    EXPECT_EQ(response->reads.size(), 1u);
    ASSERT_EQ(socket->Read(4096), QZR_OK);
    ASSERT_TRUE(Pump([&] { return response->reads.size() == 2; }));
    ASSERT_EQ(socket->Read(4096), QZR_OK);
    ASSERT_TRUE(Pump([&] { return response->reads.size() == 3; }));
    EXPECT_EQ(response->reads[1].size(), 4096u);
    // 10000 bytes in pieces of 4096 leave 1808 for the third Read.
    EXPECT_EQ(response->reads[2].size(), 10000u - 2 * 4096u);
}

// Three queues' worth and more waiting on the socket reach a reader that reads again from inside
// each delivery in one pass, not one queue per 50 ms poll.
TEST_P(TcpSocketTest, APassReadsWhileDataIsWaiting)
{
    // An ASSERT inside Connect returns from Connect alone; this form ends the test as well.
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Counting numbers as text make a lost, repeated or swapped piece visible. The text has at
    // least 99301 bytes, more than three queues hold, and stays below the kPassReadLimit of
    // 131068, so that limit does not split the pass.
    std::string sent;
    for (size_t i = 0; sent.size() < 3 * QZTCPSocket::kQueueRoom + 1000; ++i)
        sent += std::to_string(i) + ' ';
    ASSERT_EQ(send(peer.peer, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
    // Until the loopback has handed over every byte sent.
    int unsent = 1;
    // SIOCOUTQ gives the bytes sent but not yet acknowledged; at 0 they all wait at the receiving
    // socket, so the first Read finds them together.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         unsent > 0 && std::chrono::steady_clock::now() < until;)
        ASSERT_EQ(ioctl(peer.peer, SIOCOUTQ, &unsent), 0);
    ASSERT_EQ(unsent, 0);
    response->rereader = socket;
    ASSERT_EQ(socket->Read(4096), QZR_OK);
    std::string received;
    ASSERT_TRUE(Pump([&] {
        received.clear();
        for (const std::string& piece : response->reads)
            received += piece;
        return received.size() >= sent.size();
    }));
    EXPECT_EQ(received, sent);
    // Every later delivery ran inside the first; a pass that stopped after one queue would count
    // further outer deliveries.
    EXPECT_EQ(response->passes, 1);
    response->rereader = nullptr;
}

TEST_P(TcpSocketTest, WritesKeepTheirOrderAndLeaveAfterTheSocketIsReleased)
{
    ASSERT_EQ(services->CreateTCPSocket(socket), QZR_OK);
    ASSERT_EQ(socket->Init(response), QZR_OK);
    ASSERT_EQ(socket->Connect("127.0.0.1", peer.port), QZR_OK);
    // Written while the connect is still under way: they wait and leave in order.
    std::string expected;
    for (char c : {'a', 'b', 'c'}) {
        // A piece is smaller than the queue but two do not fit together, so pieces that cannot
        // leave yet wait as buffers of their own and their order is put to the test.
        const std::string piece(30000, c);
        IQZBuffer* buffer = TcpSocketTestBuffer(piece);
        EXPECT_EQ(socket->Write(buffer), QZR_OK);
        buffer->Release();
        expected += piece;
    }
    // The reference WritePass took for unsent bytes is now what keeps the socket alive. The peer
    // has not accepted yet.
    socket->Release();
    socket = nullptr;
    ASSERT_TRUE(Pump([&] { return peer.TryAccept(); }));
    std::string received;
    ASSERT_TRUE(Pump([&] { return peer.TakeUntilEnd(received); }));
    EXPECT_EQ(received.size(), expected.size());
    // A plain bool, so that a mismatch does not print 90000 characters.
    EXPECT_TRUE(received == expected);
}

TEST_P(TcpSocketTest, WantWriteAnswersAtOnceOnAnEmptyQueue)
{
    Connect();
    // Nothing is queued, so WriteReady comes inside the call, with no pumping.
    EXPECT_EQ(Socket()->WantWrite(), QZR_OK);
    EXPECT_EQ(response->writeReady, 1);
    // 40000 is more than the queue takes at once. Write sends at most 32767 bytes and leaves at
    // least 7233 in the queue, so the next WantWrite has to wait for a later write pass.
    IQZBuffer* buffer = TcpSocketTestBuffer(std::string(40000, 'x'));
    EXPECT_EQ(socket->Write(buffer), QZR_OK);
    buffer->Release();
    EXPECT_EQ(Socket()->WantWrite(), QZR_OK);
    ASSERT_TRUE(Pump([&] { return response->writeReady == 2; }));
    // The released socket keeps itself until what it still holds has gone out, then closes.
    socket->Release();
    socket = nullptr;
    std::string received;
    ASSERT_TRUE(Pump([&] { return peer.TakeUntilEnd(received); }));
    EXPECT_EQ(received, std::string(40000, 'x'));
}

TEST_P(TcpSocketTest, PeerAddressesAndPorts)
{
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_EQ(services->CreateTCPSocket(socket), QZR_OK);
    EXPECT_EQ(socket->GetForeignAddress(address), QZR_FAIL);
    EXPECT_EQ(socket->GetForeignPort(port), QZR_FAIL);
    socket->Release();
    socket = nullptr;
    Connect();
    EXPECT_EQ(socket->GetForeignAddress(address), QZR_OK);
    EXPECT_EQ(address, 0x7F000001u);
    EXPECT_EQ(socket->GetForeignPort(port), QZR_OK);
    EXPECT_EQ(port, peer.port);
    EXPECT_EQ(socket->GetLocalAddress(address), QZR_OK);
    EXPECT_EQ(address, 0x7F000001u);
    EXPECT_EQ(Socket()->SetOption(QZ_SOCKOPT_MULTICAST_IF, 1), QZR_UNEXPECTED);
    EXPECT_EQ(Socket()->SetOption(QZ_SOCKOPT_IP_TOS, 1), QZR_FAIL);
    EXPECT_EQ(socket->Bind(0, 0), QZR_UNEXPECTED);
}

TEST_P(TcpSocketTest, AResponseThatIsNotInterruptSafeHearsOfDataOnlyOutsideInterruptTime)
{
    auto* interrupt = new NetTestInterruptState;
    interrupt->AddRef();
    // The socket's schedule gets the context when the socket is made, so the interrupt state must
    // be in place before Connect.
    context->SetInterruptState(interrupt);
    response->interrupt = interrupt;
    Connect();
    ASSERT_EQ(send(peer.peer, "data", 4, 0), 4);
    interrupt->atInterrupt = true;
    ASSERT_EQ(socket->Read(4096), QZR_OK);
    // Time for two polls of 50 ms; the data must stay undelivered and the Read pending.
    PumpFor(120);
    EXPECT_TRUE(response->reads.empty());
    interrupt->atInterrupt = false;
    // The Read made at interrupt time is answered now, with no second one.
    ASSERT_TRUE(Pump([&] { return response->reads.size() == 1; }));
    EXPECT_EQ(response->reads[0], "data");
    EXPECT_EQ(response->calledAtInterrupt, 0);
    interrupt->Release();
}

// Runs each test above twice: without the network thread (false) and with it (true).
INSTANTIATE_TEST_SUITE_P(Threading, TcpSocketTest, ::testing::Bool());

class NetServicesSharedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QZNetResetPreferenceState();
        context->AddRef();
    }
    void TearDown() override
    {
        context->Close();
        context->Release();
        conn::m_bNetworkThreading = false;
    }
    NetTestContext* context = new NetTestContext;
};

// A services object is counted when it first starts a connection, not when it is created, and once
// however many resolvers and sockets it makes. When the last counted one closes, the thread engine
// ends.
TEST_F(NetServicesSharedTest, ServicesCountOnceAndTheLastOneEndsTheEngine)
{
    QZNetworkServices* first = nullptr;
    QZNetworkServices* second = nullptr;
    QZNetworkServices* idle = nullptr;
    ASSERT_EQ(QZNetworkServices::Create(context, first), QZR_OK);
    ASSERT_EQ(QZNetworkServices::Create(context, second), QZR_OK);
    ASSERT_EQ(QZNetworkServices::Create(context, idle), QZR_OK);
    const uint16_t before = QZNetworkServices::DriverInstanceCount();
    IQZResolver* resolvers[2] = {};
    IQZTCPSocket* tcp = nullptr;
    for (IQZResolver*& resolver : resolvers) {
        ASSERT_EQ(first->CreateResolver(resolver), QZR_OK);
        ASSERT_EQ(resolver->GetHostByName("127.0.0.1"), QZR_OK);
    }
    ASSERT_EQ(first->CreateTCPSocket(tcp), QZR_OK);
    ASSERT_EQ(tcp->Bind(0, 0), QZR_OK);
    EXPECT_EQ(QZNetworkServices::DriverInstanceCount(), before + 1);
    IQZTCPSocket* other = nullptr;
    ASSERT_EQ(second->CreateTCPSocket(other), QZR_OK);
    ASSERT_EQ(other->Bind(0, 0), QZR_OK);
    EXPECT_EQ(QZNetworkServices::DriverInstanceCount(), before + 2);
    EXPECT_TRUE(ThreadEngine::Exists());
    for (IQZResolver* resolver : resolvers)
        resolver->Release();
    tcp->Release();
    other->Release();

    // A services object that never started a connection touches nothing when it closes.
    idle->Close();
    EXPECT_EQ(QZNetworkServices::DriverInstanceCount(), before + 2);
    EXPECT_TRUE(ThreadEngine::Exists());
    first->Close();
    EXPECT_TRUE(ThreadEngine::Exists());
    second->Close();
    EXPECT_EQ(QZNetworkServices::DriverInstanceCount(), before);
    EXPECT_FALSE(ThreadEngine::Exists());
    idle->Release();
    first->Release();
    second->Release();
}

TEST_F(NetServicesSharedTest, NoAsyncDNSIsReadOnceAndNetworkThreadingAtEverySetUp)
{
    // Both "1" and "01" count as set; another number, a word or trailing letters do not.
    struct Case {
        const char* text;
        bool off;
    } cases[] = {{"1", true}, {"01", true}, {"2", false}, {"yes", false}, {"1x", false}};
    for (const Case& c : cases) {
        QZNetResetPreferenceState();
        context->Preferences()->SetText("NoAsyncDNS", c.text);
        EXPECT_EQ(ReadAsyncDNSPref(context), c.off) << c.text;
        // The opposite value must not change the answer, which is read once and kept until the
        // reset.
        context->Preferences()->SetText("NoAsyncDNS", c.off ? "0" : "1");
        EXPECT_EQ(ReadAsyncDNSPref(context), c.off) << c.text;
    }
    QZNetResetPreferenceState();
    EXPECT_TRUE(ReadNetworkThreadingPref(context));
    // No reset between these: this preference is read again on each call.
    context->Preferences()->SetText("NetworkThreading", "0");
    EXPECT_FALSE(ReadNetworkThreadingPref(context));
    // With the value gone the last answer, false, stands, not the true that came before a value
    // was set.
    context->Preferences()->m_values.erase("NetworkThreading");
    EXPECT_FALSE(ReadNetworkThreadingPref(context));
    context->Preferences()->SetText("NetworkThreading", "1");
    EXPECT_TRUE(ReadNetworkThreadingPref(context));
    EXPECT_EQ(QZFirewallControlManager::Create(context), nullptr);
}

class NetServicesTestCallbackOwner final : public SocketCallbackInterface {
public:
    QZRESULT HandleCallback(uint32_t ulType, QZRESULT status) override
    {
        calls.push_back({ulType, status});
        return QZR_OK;
    }
    std::vector<std::pair<uint32_t, QZRESULT>> calls;
};

TEST_F(NetServicesSharedTest, ScheduledSocketCallbacksRunOnceAndNotForADeadOwner)
{
    NetServicesTestCallbackOwner owner;
    auto* callback = new ScheduledSocketCallback(&owner, true);
    callback->AddRef();
    IQZScheduler* scheduler = nullptr;
    ASSERT_EQ(context->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&scheduler)), QZR_OK);
    EXPECT_TRUE(callback->IsInterruptSafe());
    EXPECT_FALSE(callback->ScheduleCallback(QZ_SOCKET_CALLBACK_READ, nullptr, 0, 1));
    EXPECT_TRUE(callback->ScheduleCallback(QZ_SOCKET_CALLBACK_READ, scheduler, 0, 1));
    // One callback is already pending, so this is refused and the first keeps its type and status,
    // as the single recorded call shows.
    EXPECT_FALSE(callback->ScheduleCallback(QZ_SOCKET_CALLBACK_WRITE, scheduler, 0, 2));
    ASSERT_TRUE(context->PumpUntil([&] { return !owner.calls.empty(); }, false));
    EXPECT_EQ(owner.calls, (std::vector<std::pair<uint32_t, QZRESULT>>{{QZ_SOCKET_CALLBACK_READ, 1}}));
    // Once run, the callback can be scheduled again. The delay of 1000 ms keeps it pending until
    // Unschedule.
    EXPECT_TRUE(callback->ScheduleCallback(QZ_SOCKET_CALLBACK_WRITE, scheduler, 1000, 2));
    callback->Unschedule(scheduler);
    EXPECT_FALSE(callback->IsPending());
    callback->SetOwner(nullptr);
    // Run by hand without an owner, it answers QZR_OK and calls nobody. An owner that goes away
    // before its callback depends on this after SetOwner(nullptr).
    EXPECT_EQ(callback->Func(), QZR_OK);
    EXPECT_EQ(owner.calls.size(), 1u);
    scheduler->Release();
    callback->Release();
}

}  // namespace
