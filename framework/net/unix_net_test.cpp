// The socket layer on loopback, pumped by the test's thread: connects, accepts, reads and
// writes, lookups in both modes with the host cache, the read-rate limiter, and failures the
// system is made to give.
#include "framework/net/platform/unix/unix_net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "framework/net/net_test_context.h"
#include "framework/runtime/qz_ticks.h"

namespace {

using net_test::NetTestContext;

struct UnixNetTestNote {
    uint32_t kind;
    bool success;
};

// Records notifications in order of arrival for the tests to count. Connections handed over by an
// accept are kept with a reference of their own, which TearDown gives back after closing them.
class UnixNetTestReceiver final : public QZAsyncNetCallback {
public:
    QZRESULT Func(uint32_t ulKind, bool bSuccess, conn* pConn) override
    {
        notes.push_back({ulKind, bSuccess});
        if (ulKind == NotifyAccept && pConn) {
            pConn->AddRef();
            accepted.push_back(pConn);
        }
        return QZR_OK;
    }
    int Count(uint32_t kind, bool success) const
    {
        int n = 0;
        for (const UnixNetTestNote& note : notes)
            n += note.kind == kind && note.success == success;
        return n;
    }
    std::vector<UnixNetTestNote> notes;
    std::vector<conn*> accepted;
};

class UnixNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        context->AddRef();
        // These settings and the host cache are static members of conn, shared by the tests of the
        // process, so they are put in a known state before each one.
        conn::m_bNetworkThreading = false;
        conn::m_bThreadedDNS = true;
        conn::clear_cache();
    }
    void TearDown() override
    {
        unix_net_restore_syscalls();
        for (conn* pConn : made) {
            // The callback is taken off before done, so closing cannot notify a receiver; the
            // receivers are deleted further down.
            pConn->set_callback(nullptr);
            pConn->done();
            pConn->Release();
        }
        for (UnixNetTestReceiver* receiver : receivers) {
            // The accepted connections are closed before their receiver is deleted. A receiver
            // that a test later gives to such a connection stands behind the listener's in the
            // list, so it is still alive at this point.
            for (conn* pConn : receiver->accepted) {
                pConn->done();
                pConn->Release();
            }
            delete receiver;
        }
        // The highest value means no limit. Limit and tick clock are static state like the
        // settings in SetUp, and a test that ends early would otherwise pass its own on to the
        // next.
        conn::m_ulMaxBandwidth = 0xFFFFFFFFu;
        QZSetTickClock(nullptr);
        context->Close();
        context->Release();
    }
    // The connection and its receiver belong to the fixture; callers borrow both pointers and must
    // not release them.
    conn* Make(uint16_t type, UnixNetTestReceiver*& receiver)
    {
        conn* pConn = conn::new_socket(context, type);
        EXPECT_NE(pConn, nullptr);
        receiver = new UnixNetTestReceiver;
        receivers.push_back(receiver);
        pConn->set_callback(receiver);
        made.push_back(pConn);
        return pConn;
    }
    bool Pump(const std::function<bool()>& done) { return context->PumpUntil(done, true); }

    // A listener on a free loopback port and a connection to it, accepted.
    void Pair(conn*& client, conn*& server, UnixNetTestReceiver*& clientNotes)
    {
        UnixNetTestReceiver* listenNotes = nullptr;
        conn* listener = Make(QZ_CONN_TCP, listenNotes);
        // Port 0 lets the system choose a free port, which is then read back for the client to
        // connect to.
        ASSERT_EQ(listener->listen(0x7F000001, 0, 4, 0, 0), 0);
        const uint16_t port = listener->get_local_port();
        client = Make(QZ_CONN_TCP, clientNotes);
        ASSERT_EQ(client->connect("127.0.0.1", port, 0, 0), 0);
        // Accept and connect are reported to different receivers and in no fixed order, so both
        // are awaited. A failed ASSERT leaves only this helper, with server still null, and the
        // calling test goes on.
        ASSERT_TRUE(Pump([&] { return !listenNotes->accepted.empty() && clientNotes->Count(NotifyConnect, true); }));
        server = listenNotes->accepted.front();
    }

    NetTestContext* context = new NetTestContext;
    std::vector<conn*> made;
    std::vector<UnixNetTestReceiver*> receivers;
};

TEST_F(UnixNetTest, TcpConnectAcceptReadAndWriteOnLoopback)
{
    conn* client = nullptr;
    conn* server = nullptr;
    UnixNetTestReceiver* notes = nullptr;
    Pair(client, server, notes);
    // A literal does no lookup, reports it found and then sits in the host cache.
    EXPECT_EQ(notes->Count(NotifyLookup, true), 1);
    uint32_t cached = 0;
    EXPECT_TRUE(conn::is_cached("127.0.0.1", cached));
    // The cache and get_addr hold addresses in network order, while listen and init take them in
    // host order.
    EXPECT_EQ(cached, htonl(0x7F000001));
    EXPECT_EQ(static_cast<unix_net*>(client)->state_of(), ConnOpen);
    EXPECT_EQ(client->get_addr(), htonl(0x7F000001));

    char buffer[64];
    uint32_t length = sizeof buffer;
    // Finding no data is an ordinary outcome: the length becomes 0 and the last error stays clear.
    // The read also marks the connection as waiting, which is what makes the notification awaited
    // below come.
    EXPECT_EQ(server->read(buffer, &length), QZR_WOULD_BLOCK);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(server->last_error(), 0);
    auto* serverNotes = new UnixNetTestReceiver;
    receivers.push_back(serverNotes);
    server->set_callback(serverNotes);
    uint32_t sent = 5;
    ASSERT_EQ(client->write("hello", &sent), 0);
    EXPECT_EQ(sent, 5u);
    ASSERT_TRUE(Pump([&] { return serverNotes->Count(NotifyRead, true) == 1; }));
    length = sizeof buffer;
    ASSERT_EQ(server->read(buffer, &length), 0);
    EXPECT_EQ(std::string(buffer, length), "hello");

    // A write the system would block leaves the last error alone.
    unix_net_syscalls().send = [](int, const void*, size_t, int) -> ssize_t {
        errno = EAGAIN;
        return -1;
    };
    sent = 5;
    // The hook refuses the call with EAGAIN, so nothing is taken and the count goes from 5 to 0; a
    // caller must read the count back and not assume its own.
    EXPECT_EQ(client->write("again", &sent), QZR_WOULD_BLOCK);
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(client->last_error(), 0);
    unix_net_restore_syscalls();

    // The peer goes: the next read says so, the connection stays open until done.
    client->done();
    length = sizeof buffer;
    ASSERT_TRUE(Pump([&] {
        // The length is both room offered and count returned. It must be set again on each turn,
        // or the next read would offer the 0 bytes left by the last one.
        length = sizeof buffer;
        return server->read(buffer, &length) != QZR_WOULD_BLOCK;
    }));
    EXPECT_EQ(server->last_error(), QZR_SERVER_DISCONNECTED);
    EXPECT_EQ(static_cast<unix_net*>(server)->state_of(), ConnOpen);
    // Reading a closed connection, a stream read on a datagram socket, and the other way.
    length = sizeof buffer;
    EXPECT_EQ(client->read(buffer, &length), QZR_NET_SOCKET_INVALID);
    UnixNetTestReceiver* udpNotes = nullptr;
    conn* udp = Make(QZ_CONN_UDP, udpNotes);
    ASSERT_EQ(udp->init(0x7F000001, 0, 0), 0);
    length = sizeof buffer;
    EXPECT_EQ(udp->read(buffer, &length), QZR_NET_SOCKET_INVALID);
    IQZBuffer* datagram = nullptr;
    uint32_t from = 0;
    uint16_t fromPort = 0;
    EXPECT_EQ(server->readfrom(datagram, from, fromPort), QZR_NET_SOCKET_INVALID);
}

// Drives the select calls by hand in place of Pump. A connection enters the read set once a read
// on it would have blocked, and the notification takes it out again, so a user has to read after
// each one to hear of more.
TEST_F(UnixNetTest, AnOutsideSelectWatchesWaitingReadsAndHandsBackReadiness)
{
    conn* client = nullptr;
    conn* server = nullptr;
    UnixNetTestReceiver* notes = nullptr;
    Pair(client, server, notes);
    auto* serverNotes = new UnixNetTestReceiver;
    receivers.push_back(serverNotes);
    server->set_callback(serverNotes);
    fd_set reads;
    FD_ZERO(&reads);
    int32_t nfds = 0;
    unix_net::add_select(&nfds, &reads, nullptr, nullptr);
    // No read has been tried yet, so the server's descriptor is not watched even though the
    // connection is open.
    EXPECT_FALSE(FD_ISSET(server->get_sock(), &reads));
    char buffer[8];
    uint32_t length = sizeof buffer;
    ASSERT_EQ(server->read(buffer, &length), QZR_WOULD_BLOCK);
    unix_net::add_select(&nfds, &reads, nullptr, nullptr);
    ASSERT_TRUE(FD_ISSET(server->get_sock(), &reads));
    // select wants the highest descriptor plus one. The server's is the one being watched, so the
    // bound follows from it.
    EXPECT_EQ(nfds, server->get_sock() + 1);
    uint32_t sent = 1;
    ASSERT_EQ(client->write("x", &sent), 0);
    timeval wait{10, 0};
    ASSERT_EQ(select(nfds, &reads, nullptr, nullptr, &wait), 1);
    // select has overwritten the set with the descriptors that are ready, and process_select turns
    // those into notifications.
    unix_net::process_select(nfds, &reads, nullptr, nullptr);
    EXPECT_EQ(serverNotes->Count(NotifyRead, true), 1);
    EXPECT_FALSE(static_cast<unix_net*>(server)->read_wanted());
}

TEST_F(UnixNetTest, DatagramsArriveWholeAndRefusedOnesAreReported)
{
    UnixNetTestReceiver* aNotes = nullptr;
    UnixNetTestReceiver* bNotes = nullptr;
    conn* a = Make(QZ_CONN_UDP, aNotes);
    conn* b = Make(QZ_CONN_UDP, bNotes);
    ASSERT_EQ(a->init(0x7F000001, 0, 0), 0);
    ASSERT_EQ(b->init(0x7F000001, 0, 0), 0);
    std::vector<uint8_t> big(60000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7);
    uint32_t length = static_cast<uint32_t>(big.size());
    // writeto takes the address in network order, but readfrom reports the sender in host order,
    // as the check against 0x7F000001 below shows.
    ASSERT_EQ(a->writeto(big.data(), &length, htonl(0x7F000001), b->get_local_port()), 0);
    IQZBuffer* datagram = nullptr;
    uint32_t from = 0;
    uint16_t fromPort = 0;
    ASSERT_TRUE(Pump([&] { return b->readfrom(datagram, from, fromPort) == 0; }));
    ASSERT_EQ(datagram->GetSize(), big.size());
    EXPECT_EQ(std::memcmp(datagram->GetBuffer(), big.data(), big.size()), 0);
    EXPECT_EQ(from, 0x7F000001u);
    EXPECT_EQ(fromPort, a->get_local_port());
    datagram->Release();

    struct Refusal {
        int error;
        QZRESULT expected;
    } refusals[] = {{EAGAIN, QZR_WOULD_BLOCK}, {EPERM, QZR_NET_WRITE}};
    for (const Refusal& refusal : refusals) {
        // Static so that the hook, a lambda that can capture nothing, still sees it; the value is
        // set anew for each case.
        static int s_error;
        s_error = refusal.error;
        unix_net_syscalls().sendto = [](int, const void*, size_t, int, const sockaddr*, socklen_t) -> ssize_t {
            errno = s_error;
            return -1;
        };
        length = 10;
        // The two errors must stay apart: EAGAIN means try again later, EPERM is a failed write.
        // In both cases the length comes back as 0.
        EXPECT_EQ(a->writeto(big.data(), &length, htonl(0x7F000001), 9), refusal.expected);
        EXPECT_EQ(length, 0u);
    }
}

// Each size is refused with ENOBUFS, so the whole sequence of retries can be seen: 65536 is halved
// three times to 8192, and when that is refused too the call fails.
TEST_F(UnixNetTest, SendSizeHalvesDownTo8192AndMulticastTimeToLive)
{
    UnixNetTestReceiver* notes = nullptr;
    conn* udp = Make(QZ_CONN_UDP, notes);
    ASSERT_EQ(udp->init(0x7F000001, 0, 0), 0);
    static std::vector<int> s_tried;
    static int s_ttl;
    // Static vectors outlive the test body, so what an earlier run in the same process recorded is
    // removed.
    s_tried.clear();
    unix_net_syscalls().setsockopt = [](int fd, int level, int name, const void* value, socklen_t length) {
        if (level == SOL_SOCKET && name == SO_SNDBUF) {
            s_tried.push_back(*static_cast<const int*>(value));
            errno = ENOBUFS;
            return -1;
        }
        if (level == IPPROTO_IP && name == IP_MULTICAST_TTL)
            s_ttl = *static_cast<const uint8_t*>(value);
        return ::setsockopt(fd, level, name, value, length);
    };
    EXPECT_TRUE(QZ_FAILED(udp->set_send_size(65536)));
    EXPECT_EQ(s_tried, (std::vector<int>{65536, 32768, 16384, 8192}));
    // Joining sets the time-to-live to 254 first; loopback has no multicast route here, so
    // only the first step is looked at.
    udp->join_multicast_group(0xEF010203, 0);
    EXPECT_EQ(s_ttl, 254);
    UnixNetTestReceiver* tcpNotes = nullptr;
    conn* tcp = Make(QZ_CONN_TCP, tcpNotes);
    // The call is meant for datagram sockets; on a stream connection it is refused outright.
    EXPECT_EQ(tcp->set_send_size(65536), QZR_INVALID_OPERATION);
}

TEST_F(UnixNetTest, NamesAreLookedUpInBothModesAndOnlyWholeQuadsAreLiterals)
{
    // The same steps run with the resolver thread and with a lookup child, since callers must see
    // no difference. The cache is emptied in between, or the second round would be answered from
    // the first.
    for (const bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "resolver thread" : "lookup child");
        conn::m_bThreadedDNS = threaded;
        conn::clear_cache();
        UnixNetTestReceiver* notes = nullptr;
        conn* udp = Make(QZ_CONN_UDP, notes);
        ASSERT_EQ(udp->init(0, 0, 0), 0);
        bool found = true;
        uint32_t address = 1;
        // The return value tells whether a lookup has been asked for at all, and found whether it
        // has an address. A lookup under way and one that failed therefore both return true with
        // found false.
        EXPECT_FALSE(udp->dns_ip_addr_found(&found, &address));
        ASSERT_EQ(udp->dns_find_ip_addr("localhost", 0), 0);
        EXPECT_TRUE(udp->dns_ip_addr_found(&found, &address));
        EXPECT_FALSE(found);
        // The answer is taken in while pumping, so found can turn true only from here on, however
        // fast the resolver was.
        ASSERT_TRUE(Pump([&] { return notes->Count(NotifyLookup, true) == 1; }));
        EXPECT_TRUE(udp->dns_ip_addr_found(&found, &address));
        EXPECT_TRUE(found);
        EXPECT_EQ(address, htonl(0x7F000001));
        EXPECT_EQ(conn::cache_count(), 1);

        // Whole dotted quads are found without a lookup and enter the cache.
        for (const char* literal : {"192.168.1.0", "10.0.0.1"}) {
            ASSERT_EQ(udp->dns_find_ip_addr(literal, 0), 0);
            uint32_t cached = 0;
            EXPECT_TRUE(conn::is_cached(literal, cached)) << literal;
        }
        EXPECT_EQ(notes->Count(NotifyLookup, true), 3);
        udp->dns_ip_addr_found(&found, &address);
        EXPECT_EQ(address, htonl(0x0A000001));

        // A name whose last label begins with a digit is a name, looked up like any other.
        UnixNetTestReceiver* tcpNotes = nullptr;
        conn* tcp = Make(QZ_CONN_TCP, tcpNotes);
        EXPECT_EQ(tcp->connect("no-such-host.3host.invalid", 80, 0, 0), QZR_WOULD_BLOCK);
        EXPECT_EQ(static_cast<unix_net*>(tcp)->state_of(), ConnResolving);
        // Names ending in .invalid are reserved and do not resolve, so the failure does not depend
        // on the network. The lookup failure is all that is reported: no connect notification
        // follows it.
        ASSERT_TRUE(Pump([&] { return tcpNotes->Count(NotifyLookup, false) == 1; }));
        EXPECT_EQ(static_cast<unix_net*>(tcp)->state_of(), ConnResolveFailed);
        EXPECT_EQ(tcp->last_error(), QZR_DNR);
        EXPECT_EQ(tcpNotes->Count(NotifyConnect, true) + tcpNotes->Count(NotifyConnect, false), 0);
    }
}

TEST_F(UnixNetTest, FailedLookupStartsEndInResolveFailed)
{
    // fork and pipe are used by the lookup child, so the thread mode from SetUp is switched off.
    conn::m_bThreadedDNS = false;
    unix_net_syscalls().fork = []() -> pid_t {
        errno = EAGAIN;
        return -1;
    };
    UnixNetTestReceiver* notes = nullptr;
    conn* tcp = Make(QZ_CONN_TCP, notes);
    // With no child to wait for, connect fails by itself, and the lookup notification has arrived
    // before it returns, without pumping.
    EXPECT_EQ(tcp->connect("localhost", 80, 0, 0), QZR_GENERAL_NONET);
    EXPECT_EQ(static_cast<unix_net*>(tcp)->state_of(), ConnResolveFailed);
    EXPECT_EQ(notes->Count(NotifyLookup, false), 1);
    EXPECT_EQ(tcp->last_error(), QZR_GENERAL_NONET);

    // fork is put back before pipe is replaced, so that the second half sees a failing pipe and
    // nothing else.
    unix_net_restore_syscalls();
    unix_net_syscalls().pipe = [](int*) {
        errno = EMFILE;
        return -1;
    };
    UnixNetTestReceiver* pipeNotes = nullptr;
    conn* other = Make(QZ_CONN_TCP, pipeNotes);
    EXPECT_EQ(other->connect("localhost", 80, 0, 0), QZR_GENERAL_NONET);
    ASSERT_TRUE(Pump([&] { return pipeNotes->Count(NotifyLookup, false) == 1; }));
    EXPECT_EQ(static_cast<unix_net*>(other)->state_of(), ConnResolveFailed);
}

// A resolver that is slow for "held.test" (it tells that it has begun, then answers as for
// localhost once it has been held for a while) and finds nothing for any other name.
struct HeldLookupState {
    std::mutex lock;
    std::condition_variable changed;
    bool begun = false;
};
HeldLookupState g_heldLookup;

// Runs on the resolver's thread, so what it shares with the test is guarded by the lock. The wait
// gives the lock up, which lets the test see begun, and ends after about 200 ms because nobody
// signals it again.
int HeldLookup(const char* node, const char*, const addrinfo* hints, addrinfo** found)
{
    if (std::string(node) != "held.test")
        return EAI_NONAME;
    std::unique_lock guard(g_heldLookup.lock);
    g_heldLookup.begun = true;
    g_heldLookup.changed.notify_all();
    g_heldLookup.changed.wait_for(guard, std::chrono::milliseconds(200));
    return ::getaddrinfo("localhost", nullptr, hints, found);
}

TEST_F(UnixNetTest, ALookupStartedAgainLetsGoOfTheEarlierLookupAndItsLateAnswer)
{
    g_heldLookup.begun = false;
    unix_net_syscalls().getaddrinfo = HeldLookup;
    UnixNetTestReceiver* notes = nullptr;
    conn* udp = Make(QZ_CONN_UDP, notes);
    ASSERT_EQ(udp->init(0, 0, 0), 0);
    ASSERT_EQ(udp->dns_find_ip_addr("held.test", 0), 0);
    {
        std::unique_lock guard(g_heldLookup.lock);
        // Waiting with a condition also covers the thread having signalled before the test got
        // here; a bare wait would miss that signal.
        ASSERT_TRUE(g_heldLookup.changed.wait_for(guard, std::chrono::seconds(10), [] { return g_heldLookup.begun; }));
    }
    // Started again while the first lookup's thread is still looking: its late answer is not
    // taken for the second name's.
    ASSERT_EQ(udp->dns_find_ip_addr("missing.test", 0), 0);
    // Exactly one outcome may be reported, and it must be the failure of "missing.test". Were the
    // held lookup's late answer taken for it, a success with the address of localhost would show
    // here instead.
    ASSERT_TRUE(Pump([&] { return notes->Count(NotifyLookup, false) + notes->Count(NotifyLookup, true) == 1; }));
    EXPECT_EQ(notes->Count(NotifyLookup, false), 1);
    bool found = true;
    EXPECT_TRUE(udp->dns_ip_addr_found(&found, nullptr));
    EXPECT_FALSE(found);
    uint32_t address = 0;
    EXPECT_FALSE(conn::is_cached("missing.test", address));
}

time_t g_unixNetTestCacheClock = 0;

TEST_F(UnixNetTest, HostCacheKeepsTenNamesAndEvictsTheOldest)
{
    // The cache stamps its entries with this time, so the test decides their age without sleeping.
    unix_net_syscalls().time = [](time_t* out) {
        if (out)
            *out = g_unixNetTestCacheClock;
        return g_unixNetTestCacheClock;
    };
    for (uint32_t i = 0; i < 10; ++i) {
        // The stamps run from 100 for host0 to 109 for host9, and the addresses from 1 to 10.
        g_unixNetTestCacheClock = 100 + i;
        conn::add_to_cache(("host" + std::to_string(i)).c_str(), i + 1);
    }
    EXPECT_EQ(conn::cache_count(), 10);
    // Adding a name again with its address only refreshes its time stamp.
    g_unixNetTestCacheClock = 150;
    conn::add_to_cache("host0", 1);
    EXPECT_EQ(conn::cache_count(), 10);
    // A lookup answered from the cache leaves the entry's time stamp as it was.
    UnixNetTestReceiver* notes = nullptr;
    conn* udp = Make(QZ_CONN_UDP, notes);
    ASSERT_EQ(udp->init(0, 0, 0), 0);
    g_unixNetTestCacheClock = 160;
    // Answered from the cache, so the notification is there at once. If the lookup renewed the
    // stamp, host1 would move from 101 to 160 and host2, at 102, would be the one to go.
    ASSERT_EQ(udp->dns_find_ip_addr("host1", 0), 0);
    EXPECT_EQ(notes->Count(NotifyLookup, true), 1);
    uint32_t address = 0;
    g_unixNetTestCacheClock = 170;
    // The cache is full, so one entry must leave. host0 now has 150 and host1 still 101, the
    // smallest stamp.
    conn::add_to_cache("eleventh", 99);
    EXPECT_EQ(conn::cache_count(), 10);
    EXPECT_TRUE(conn::is_cached("eleventh", address));
    EXPECT_EQ(address, 99u);
    // The oldest stamp went: host1's, not the refreshed host0 nor host2.
    EXPECT_FALSE(conn::is_cached("host1", address));
    EXPECT_TRUE(conn::is_cached("host0", address));
    EXPECT_TRUE(conn::is_cached("host2", address));
    // Names are compared with regard to case.
    EXPECT_FALSE(conn::is_cached("HOST2", address));
    conn::clear_cache();
    EXPECT_EQ(conn::cache_count(), 0);
    EXPECT_FALSE(conn::is_cached("eleventh", address));
}

uint64_t g_unixNetTestTickUs = 5000000;

// Follows the limiter over a clock in microseconds that the test moves by hand. prepare asks how
// much may be read and actual reports what was read; the budget shrinks by the second call, not by
// the first.
TEST_F(UnixNetTest, ReadBudgetIsSharedAndTheWaitingConnectionGoesFirst)
{
    QZSetTickClock([] { return g_unixNetTestTickUs; });
    UnixNetTestReceiver* notes = nullptr;
    conn* a = Make(QZ_CONN_TCP, notes);
    conn* b = Make(QZ_CONN_TCP, notes);
    conn::m_ulMaxBandwidth = 1000;
    EXPECT_EQ(conn::bytes_to_preparetcpread(a), 1000u);
    conn::bytes_to_actualtcpread(a, 1000);
    g_unixNetTestTickUs += 100000;
    // 100 ms later the window is the same and its 1000 bytes are spent, so B gets nothing and
    // starts to wait.
    EXPECT_EQ(conn::bytes_to_preparetcpread(b), 0u);
    g_unixNetTestTickUs += 950000;
    // A new window: B waits at the head of the list, so A gets nothing and B everything.
    EXPECT_EQ(conn::bytes_to_preparetcpread(a), 0u);
    EXPECT_EQ(conn::bytes_to_preparetcpread(b), 1000u);
    // B was offered the full budget but reported no read, so it is still whole. B has had its turn
    // and no longer holds A back.
    EXPECT_EQ(conn::bytes_to_preparetcpread(a), 1000u);
    conn::bytes_to_actualtcpread(a, 1000);
    // B, refused again, waits; once it has waited a second, a request of A drops it.
    EXPECT_EQ(conn::bytes_to_preparetcpread(b), 0u);
    EXPECT_NE(b->starvingSince.load(), 0u);
    // 1.2 seconds take B past the one second it may wait, so it stops blocking others that do
    // read. They also open a new window, which is why A gets all 1000.
    g_unixNetTestTickUs += 1200000;
    EXPECT_EQ(conn::bytes_to_preparetcpread(a), 1000u);
    EXPECT_EQ(b->starvingSince.load(), 0u);
    conn::m_ulMaxBandwidth = 0xFFFFFFFFu;
    EXPECT_EQ(conn::bytes_to_preparetcpread(a), 0xFFFFFFFFu);
}

TEST_F(UnixNetTest, LocalAddressesAndTooSmallArrays)
{
    uint32_t count = 0;
    // With no array to fill, the call reports how many entries there are and that the room is too
    // small.
    const QZRESULT res = conn::EnumerateInterfaces(nullptr, count);
    if (res == QZR_FAIL)
        GTEST_SKIP() << "the host name does not resolve here";
    EXPECT_EQ(res, QZR_BUFFERTOOSMALL);
    EXPECT_GT(count, 0u);
}

TEST_F(UnixNetTest, DescriptorsAboveTheSelectLimitAreServedByThePollingPass)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    rlimit raised = limit;
    // The soft limit may be raised up to the hard one. 1200 leaves room for the descriptors above
    // FD_SETSIZE that the test needs, and below 1100 it is skipped.
    raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1200);
    if (raised.rlim_cur < 1100 || setrlimit(RLIMIT_NOFILE, &raised) != 0)
        GTEST_SKIP() << "the descriptor limit cannot be raised";
    std::vector<int> spare;
    while (true) {
        const int fd = dup(0);
        // Copies of descriptor 0 use up the low numbers, since the system hands out the lowest
        // free one. The loop stops at 8 past FD_SETSIZE, so the sockets made next land above what
        // an fd_set can hold.
        if (fd < 0 || fd >= FD_SETSIZE + 8) {
            if (fd >= 0)
                close(fd);
            break;
        }
        spare.push_back(fd);
    }
    conn* client = nullptr;
    conn* server = nullptr;
    UnixNetTestReceiver* notes = nullptr;
    Pair(client, server, notes);
    // The low numbers are free again from here; the sockets keep the high ones they were given.
    for (int fd : spare)
        close(fd);
    ASSERT_GE(server->get_sock(), FD_SETSIZE);
    char buffer[8];
    uint32_t length = sizeof buffer;
    EXPECT_EQ(server->read(buffer, &length), QZR_WOULD_BLOCK);
    fd_set reads;
    FD_ZERO(&reads);
    int32_t nfds = 0;
    unix_net::add_select(&nfds, &reads, nullptr, nullptr);
    // The high descriptor must be left out of the set, as FD_SET with a number of FD_SETSIZE or
    // more writes beyond the fd_set. The pumping below has to find its data in another way.
    EXPECT_LT(nfds, FD_SETSIZE + 1);
    auto* serverNotes = new UnixNetTestReceiver;
    receivers.push_back(serverNotes);
    server->set_callback(serverNotes);
    uint32_t sent = 2;
    ASSERT_EQ(client->write("hi", &sent), 0);
    EXPECT_TRUE(Pump([&] { return serverNotes->Count(NotifyRead, true) == 1; }));
    setrlimit(RLIMIT_NOFILE, &limit);
}

// In a private network namespace (a child process of its own): loopback up with multicast
// and a multicast route, so that a group datagram comes back to the member. The child's exit
// status names the step that failed; 77 means the namespace cannot be made here.
int UnixNetTestMulticastChild()
{
    if (!net_test::EnterMulticastTestNamespace())
        return 77;

    conn* member = conn::actual_new_socket(nullptr, QZ_CONN_UDP);
    conn* sender = conn::actual_new_socket(nullptr, QZ_CONN_UDP);
    if (member->init(0, 0, 0) != 0 || sender->init(0x7F000001, 0, 0) != 0)
        return 1;
    const uint32_t group = 0xEF010203;
    if (member->join_multicast_group(group, 0x7F000001) != 0)
        return 2;
    if (sender->set_multicast_if(0x7F000001) != 0 || sender->set_multicast_ttl(1) != 0)
        return 3;
    uint32_t length = 5;
    // The group needs htonl here, while join_multicast_group above takes it in host order.
    if (sender->writeto("group", &length, htonl(group), member->get_local_port()) != 0 || length != 5)
        return 4;
    IQZBuffer* datagram = nullptr;
    uint32_t from = 0;
    uint16_t fromPort = 0;
    // There is no fixture to pump, so the loop keeps its own limit of five seconds; poll sleeps at
    // most 100 ms at a time, which lets the deadline be looked at regularly.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (member->readfrom(datagram, from, fromPort) == QZR_WOULD_BLOCK) {
        if (std::chrono::steady_clock::now() > deadline)
            return 5;
        pollfd entry{member->get_sock(), POLLIN, 0};
        poll(&entry, 1, 100);
    }
    if (!datagram || std::string(reinterpret_cast<const char*>(datagram->GetBuffer()), datagram->GetSize()) != "group")
        return 6;
    datagram->Release();
    if (member->leave_multicast_group(group, 0) != 0)
        return 7;
    return 0;
}

TEST_F(UnixNetTest, MulticastGroupsInAPrivateNetworkNamespace)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(UnixNetTestMulticastChild());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no private network namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "step that failed";
}

}  // namespace
