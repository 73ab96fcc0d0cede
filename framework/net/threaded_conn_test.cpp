// Connections on the real network thread, with a plain POSIX peer on loopback: the queues,
// the coalesced notifications, closing with data queued, accepts, detaching and the end of
// the engine.
#include "framework/net/threaded_conn.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "framework/net/net_test_context.h"

namespace {

using net_test::LoopbackPeer;
using net_test::NetTestContext;

// Drives threaded connections from the test's own thread, which plays the owner, while the network
// thread does the socket work. The fixture makes connections with a receiver attached to each, and
// the receiver records the notices that reach it. Bytes and operations move without the test's
// help, but notices arrive only while a test pumps the context, so a test can check a state before
// its notice is delivered. Teardown closes what is left, then ends the engine before the context
// it was made with.
class ThreadedTestReceiver final : public QZAsyncNetCallback {
public:
    QZRESULT Func(uint32_t ulKind, bool bSuccess, conn* pConn) override
    {
        // Kind and outcome share one number: kind 3 is stored as 7 on success and 6 on failure,
        // and Count rebuilds the same number to compare.
        kinds.push_back(ulKind * 2 + (bSuccess ? 1 : 0));
        if (ulKind == NotifyAccept && pConn) {
            // The pointer is kept after the callback returns, so it needs its own reference;
            // TearDown gives that one back.
            pConn->AddRef();
            accepted.push_back(pConn);
        }
        return QZR_OK;
    }
    int Count(uint32_t kind, bool success = true) const
    {
        int n = 0;
        for (uint32_t k : kinds)
            n += k == kind * 2 + (success ? 1 : 0);
        return n;
    }
    std::vector<uint32_t> kinds;
    std::vector<conn*> accepted;
};

class ThreadedConnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        context->AddRef();
        // Must be set before Make runs: new_socket looks at this flag to choose between a threaded
        // and a plain connection.
        conn::m_bNetworkThreading = true;
        conn::m_bThreadedDNS = true;
    }
    void TearDown() override
    {
        // Each entry stands for one reference. A test that releases its connection itself must
        // first take it out of this list, or it would be released twice.
        for (conn* pConn : made) {
            pConn->done();
            pConn->Release();
        }
        for (ThreadedTestReceiver* receiver : receivers) {
            // The accepted connections are listed in the receiver, so they are closed and released
            // before it is deleted.
            for (conn* pConn : receiver->accepted) {
                pConn->done();
                pConn->Release();
            }
            delete receiver;
        }
        // Some tests arrive here with the engine already ended or never made, so this call has to
        // accept that there is none.
        ThreadEngine::DestroyThreadEngine();
        conn::m_bNetworkThreading = false;
        context->Close();
        context->Release();
    }
    // The new connection's reference goes into made, and the caller gets a borrowed pointer. The
    // cast at the end holds only while network threading is switched on.
    ThreadedConn* Make(uint16_t type, ThreadedTestReceiver*& receiver)
    {
        conn* pConn = conn::new_socket(context, type);
        EXPECT_NE(pConn, nullptr);
        receiver = new ThreadedTestReceiver;
        receivers.push_back(receiver);
        pConn->set_callback(receiver);
        pConn->nonblocking();
        made.push_back(pConn);
        return static_cast<ThreadedConn*>(pConn);
    }
    bool Pump(const std::function<bool()>& done) { return context->PumpUntil(done, false); }
    ThreadedConn* Connected(LoopbackPeer& peer, ThreadedTestReceiver*& receiver)
    {
        ThreadedConn* pConn = Make(QZ_CONN_TCP, receiver);
        // Zero means only that the connect was posted. The network thread carries it out unaided,
        // so the peer can accept before any pumping; the connect notice does need the pump.
        EXPECT_EQ(pConn->connect("127.0.0.1", peer.port, 0, 0), 0);
        EXPECT_TRUE(peer.Accept());
        EXPECT_TRUE(Pump([&] { return receiver->Count(NotifyConnect) == 1; }));
        return pConn;
    }

    NetTestContext* context = new NetTestContext;
    std::vector<conn*> made;
    std::vector<ThreadedTestReceiver*> receivers;
};

TEST_F(ThreadedConnTest, AWriteQueuesOneQueueFullThenWaitsForWriteRoom)
{
    LoopbackPeer peer;
    ThreadedTestReceiver* notes = nullptr;
    ThreadedConn* pConn = Make(QZ_CONN_TCP, notes);
    EXPECT_EQ(ThreadEngine::GetThreadEngine(context)->AttachedCount(), 1u);
    // One repeated letter lets the second write start from the beginning of the string again and
    // still match the tail the peer expects.
    const std::string bytes(40000, 'w');
    uint32_t length = static_cast<uint32_t>(bytes.size());
    ASSERT_EQ(pConn->write(bytes.data(), &length), 0);
    // Of the 40000 bytes offered, 32767 fit. The write succeeds with the shortened length, and the
    // caller must offer the other 7233 again.
    EXPECT_EQ(length, ThreadedConn::kQueueRoom);
    length = 10;
    // With the queue full and nothing connected to drain it, even 10 bytes are refused and the
    // length comes back as 0.
    EXPECT_EQ(pConn->write(bytes.data(), &length), QZR_WOULD_BLOCK);
    EXPECT_EQ(length, 0u);
    char buffer[16];
    length = sizeof buffer;
    EXPECT_EQ(pConn->read(buffer, &length), QZR_WOULD_BLOCK);

    ASSERT_EQ(pConn->connect("127.0.0.1", peer.port, 0, 0), 0);
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(Pump([&] { return notes->Count(NotifyWrite) == 1; }));
    EXPECT_EQ(notes->Count(NotifyLookup), 1);
    EXPECT_EQ(notes->Count(NotifyConnect), 1);
    length = static_cast<uint32_t>(bytes.size() - ThreadedConn::kQueueRoom);
    ASSERT_EQ(pConn->write(bytes.data(), &length), 0);
    EXPECT_EQ(length, bytes.size() - ThreadedConn::kQueueRoom);
    pConn->done();
    EXPECT_EQ(peer.ReadToEnd(), bytes);
}

TEST_F(ThreadedConnTest, DoneSendsWhatIsQueuedBeforeTheSocketCloses)
{
    LoopbackPeer peer;
    ThreadedTestReceiver* notes = nullptr;
    ThreadedConn* pConn = Connected(peer, notes);
    std::string bytes(10000, '\0');
    // The pattern repeats every 251 bytes, a prime, so a block lost or sent twice at a
    // power-of-two size would shift the bytes and show up.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    uint32_t length = static_cast<uint32_t>(bytes.size());
    ASSERT_EQ(pConn->write(bytes.data(), &length), 0);
    pConn->done();
    // The test gives up its only reference here, so the connection has to stay alive by other
    // means until its queue has gone out.
    made.erase(std::find(made.begin(), made.end(), pConn));
    pConn->Release();
    // Nothing is pumped before this read, so the queued bytes must leave through the network
    // thread alone.
    EXPECT_EQ(peer.ReadToEnd(), bytes);
    ThreadEngine* engine = ThreadEngine::GetThreadEngine(context);
    ASSERT_TRUE(Pump([&] { return engine->AttachedCount() == 0; }));
    ASSERT_TRUE(Pump([&] { return !engine->TimerRunning(); }));
    // A new connection starts the tick again.
    ThreadedTestReceiver* later = nullptr;
    Make(QZ_CONN_TCP, later);
    EXPECT_TRUE(Pump([&] { return engine->TimerRunning(); }));
}

TEST_F(ThreadedConnTest, TimerNoticesInTheOtherOrderLeaveTheTickAsTheAttachedConnectionsNeedIt)
{
    // A detach that empties the set and an attach that fills it again each post their notice
    // after leaving the lock, so a stop can arrive after the start that followed it (and the
    // other way round). The late notice is posted here by hand; an init, which waits until the
    // network thread has handled its operation, shows that the notice before it was handled.
    ThreadEngine* engine = ThreadEngine::GetThreadEngine(context);
    ThreadedTestReceiver* notes = nullptr;
    ThreadedConn* pConn = Make(QZ_CONN_TCP, notes);
    ASSERT_TRUE(Pump([&] { return engine->TimerRunning(); }));
    ASSERT_EQ(engine->PostToNetwork(NetMsgStopTimer), QZR_OK);
    // Messages are handled in the order posted, so when init returns, the stop notice has been
    // dealt with; one connection is still attached, and the tick must survive.
    EXPECT_EQ(pConn->init(0, 0, 0), 0);
    EXPECT_TRUE(engine->TimerRunning());
    const uint32_t ulTicks = engine->TickCount();
    // The flag alone would not prove that ticks still arrive. From a count of 50, this waits for
    // 53, about 60 ms at the 20 ms tick.
    EXPECT_TRUE(Pump([&] { return engine->TickCount() > ulTicks + 2; }));

    pConn->done();
    ASSERT_TRUE(Pump([&] { return engine->AttachedCount() == 0 && !engine->TimerRunning(); }));
    ASSERT_EQ(engine->PostToNetwork(NetMsgStartTimer, reinterpret_cast<void*>(uintptr_t{20})), QZR_OK);
    // The result is ignored because the connection is already closed; the call serves only to wait
    // until the start notice was handled.
    pConn->init(0, 0, 0);
    EXPECT_FALSE(engine->TimerRunning());
}

TEST_F(ThreadedConnTest, APeerResetIsReportedOnceAndEveryReadAfterFails)
{
    LoopbackPeer peer;
    ThreadedTestReceiver* notes = nullptr;
    ThreadedConn* pConn = Connected(peer, notes);
    const char hello[] = "hello";
    send(peer.peer, hello, 5, 0);
    char buffer[64];
    uint32_t length = 0;
    ASSERT_TRUE(Pump([&] {
        // The length is both capacity and result, so it is set again for each try. A read can also
        // return 0 without bytes, hence the check on the length.
        length = sizeof buffer;
        return pConn->read(buffer, &length) == 0 && length > 0;
    }));
    EXPECT_EQ(std::string(buffer, length), "hello");
    peer.Reset();
    ASSERT_TRUE(Pump([&] { return notes->Count(NotifyRead) == 1; }));
    // A POSIX socket reports a pending reset once and then reads as end of stream, so the
    // connection itself must remember the failure for the later reads.
    for (int i = 0; i < 3; ++i) {
        length = sizeof buffer;
        EXPECT_EQ(pConn->read(buffer, &length), QZR_FAIL);
        EXPECT_EQ(length, 0u);
    }
}

TEST_F(ThreadedConnTest, UdpInitReturnsWithTheSocketMade)
{
    ThreadedTestReceiver* notes = nullptr;
    ThreadedConn* a = Make(QZ_CONN_UDP, notes);
    ThreadedConn* b = Make(QZ_CONN_UDP, notes);
    // The last argument asks for no blocking, yet init still waits for the socket, which is why
    // the port and descriptor can be read straight away.
    ASSERT_EQ(a->init(0x7F000001, 0, 0), 0);
    ASSERT_EQ(b->init(0x7F000001, 0, 0), 0);
    EXPECT_NE(a->get_local_port(), 0xFFFF);
    EXPECT_NE(a->get_sock(), -1);
    uint32_t length = 3;
    // The address goes in network byte order here, while init took the same loopback address in
    // host order; the port is passed just as get_local_port returned it.
    ASSERT_EQ(a->writeto("abc", &length, htonl(0x7F000001), b->get_local_port()), 0);
    IQZBuffer* datagram = nullptr;
    uint32_t from = 0;
    uint16_t fromPort = 0;
    ASSERT_TRUE(Pump([&] { return b->readfrom(datagram, from, fromPort) == 0 && datagram; }));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(datagram->GetBuffer()), datagram->GetSize()), "abc");
    EXPECT_EQ(fromPort, a->get_local_port());
    // readfrom hands over a reference with the buffer, and the caller has to release it.
    datagram->Release();
    char buffer[4];
    length = sizeof buffer;
    // A UDP connection refuses read outright, even with nothing waiting; datagrams come through
    // readfrom.
    EXPECT_EQ(a->read(buffer, &length), QZR_NET_SOCKET_INVALID);
}

TEST_F(ThreadedConnTest, AcceptsWaitingTogetherAreDeliveredNewestFirst)
{
    ThreadedTestReceiver* notes = nullptr;
    ThreadedConn* listener = Make(QZ_CONN_TCP, notes);
    ASSERT_EQ(listener->listen(0x7F000001, 0, 4, 0, 0), 0);
    // Port 0 lets the system choose, so listen must have bound the socket before it returned for
    // this to be the real port.
    const uint16_t port = listener->get_local_port();
    std::vector<int> clients;
    std::vector<uint16_t> clientPorts;
    for (int i = 0; i < 2; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        clients.push_back(fd);
        clientPorts.push_back(ntohs(address.sin_port));
        // The network thread takes each in turn; the engine thread does not run meanwhile.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Waiting for each accept before the next connect fixes their order. The loop yields and
        // does not pump, since pumping would deliver the first connection before the second had
        // joined it.
        while (listener->accepted_waiting() < clients.size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_EQ(listener->accepted_waiting(), clients.size());
    }
    ASSERT_TRUE(Pump([&] { return notes->accepted.size() == 2; }));
    // The client's own port, seen from the accepted end, tells which client each accepted
    // connection belongs to.
    auto peerPort = [](conn* pConn) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getpeername(pConn->get_sock(), reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    };
    // The second client comes out first: the newest waiting connection is delivered ahead of older
    // ones.
    EXPECT_EQ(peerPort(notes->accepted[0]), clientPorts[1]);
    EXPECT_EQ(peerPort(notes->accepted[1]), clientPorts[0]);
    for (int fd : clients)
        close(fd);
}

TEST_F(ThreadedConnTest, OutOfMemoryConnectionsStillCloseAndDetachedOnesRunNothing)
{
    ThreadedTestReceiver* notes = nullptr;
    ThreadedConn* starved = Make(QZ_CONN_TCP, notes);
    ThreadEngine* engine = ThreadEngine::GetThreadEngine(context);
    // Set by hand to put the connection in the out-of-memory state; done must still get it
    // detached from the engine.
    starved->lastError = QZR_OUTOFMEMORY;
    starved->done();
    ASSERT_TRUE(Pump([&] { return engine->AttachedCount() == 0; }));
    // Operations for a connection that has gone are dropped; a waiting init still returns.
    EXPECT_EQ(starved->connect("127.0.0.1", 9, 0, 0), 0);
    EXPECT_EQ(starved->init(0, 0, 0), QZR_FAIL);
    EXPECT_EQ(notes->Count(NotifyConnect) + notes->Count(NotifyConnect, false), 0);
}

TEST_F(ThreadedConnTest, EndingTheEngineClosesAttachedConnections)
{
    LoopbackPeer peer;
    ThreadedTestReceiver* notes = nullptr;
    ThreadedConn* pConn = Connected(peer, notes);
    ThreadedTestReceiver* idleNotes = nullptr;
    ThreadedConn* idle = Make(QZ_CONN_UDP, idleNotes);
    // Both count, although the UDP one never had init called: a connection is attached when it is
    // made, not when it gets a socket.
    EXPECT_EQ(ThreadEngine::GetThreadEngine(context)->AttachedCount(), 2u);
    ThreadEngine::DestroyThreadEngine();
    EXPECT_FALSE(ThreadEngine::Exists());
    // The test still holds its references, so the objects outlive the engine and must keep
    // answering calls, now without a socket.
    EXPECT_EQ(pConn->get_sock(), -1);
    EXPECT_EQ(idle->get_sock(), -1);
    EXPECT_EQ(peer.ReadToEnd(), "");
    char buffer[4];
    uint32_t length = sizeof buffer;
    // After a close from this side read returns 0, unlike after a peer's reset, where it returns
    // QZR_FAIL.
    EXPECT_EQ(pConn->read(buffer, &length), 0);
}

// A connection closed by its owner while its bytes still wait for the network thread, and the
// engine ended before they went: the close is forced and the connection freed.
TEST_F(ThreadedConnTest, EndingTheEngineFreesAConnectionThatStillHadBytesToSend)
{
    LoopbackPeer peer;
    // Small socket buffers and a peer that never reads: most of a queue full stays queued.
    const int small = 4096;
    // Set on the listener because accepted sockets inherit the size, and it has to be in place
    // before the connection is made.
    setsockopt(peer.listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ThreadedTestReceiver* notes = nullptr;
    // Counted before the connection exists, so getting back to this number at the end proves that
    // it was freed.
    const size_t before = conn::connection_count();
    ThreadedConn* pConn = Connected(peer, notes);
    setsockopt(pConn->get_sock(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const std::string bytes(ThreadedConn::kQueueRoom, 't');
    uint32_t length = static_cast<uint32_t>(bytes.size());
    ASSERT_EQ(pConn->write(bytes.data(), &length), 0);
    pConn->done();
    made.erase(std::find(made.begin(), made.end(), pConn));
    pConn->Release();
    ThreadEngine::DestroyThreadEngine();
    EXPECT_EQ(conn::connection_count(), before);
}

TEST_F(ThreadedConnTest, WithoutThreadingConnectionsArePlain)
{
    // SetUp switched threading on; the flag is read at each new_socket call, so clearing it here
    // is enough.
    conn::m_bNetworkThreading = false;
    conn* pConn = conn::new_socket(context, QZ_CONN_TCP);
    ASSERT_NE(pConn, nullptr);
    EXPECT_EQ(dynamic_cast<ThreadedConn*>(pConn), nullptr);
    EXPECT_FALSE(ThreadEngine::Exists());
    // This connection was not made through Make, so TearDown does not know it and the test closes
    // and releases it itself.
    pConn->done();
    pConn->Release();
}

}  // namespace
