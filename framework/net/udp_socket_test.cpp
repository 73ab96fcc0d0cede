// The UDP socket of the network services on loopback, with the network thread and without:
// exchanges between two sockets, delivery from inside ReadDone, the bounded received list,
// destinations kept per datagram, retried sends, options kept for Bind, and multicast
// membership in a private network namespace.
#include "framework/net/udp_socket.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "framework/net/net_test_context.h"
#include "framework/runtime/qz_buffer.h"

namespace {

using net_test::NetTestContext;

constexpr uint32_t kLoopback = 0x7F000001;

// Records deliveries in four vectors that share an index, so entry i of each describes the same
// datagram. With readAgain set it asks for the next one from inside ReadDone, which is how the
// tests reach the nested path of Read.
class UdpTestResponse final : public IQZUDPResponse {
public:
    virtual ~UdpTestResponse() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZUDPResponse), QZ_QI_ENTRY(IQZUDPResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer, uint32_t ulAddress, uint16_t unPort) override
    {
        // The bytes are copied because the socket releases its reference to the buffer as soon as
        // ReadDone returns.
        datagrams.emplace_back(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
        statuses.push_back(status);
        senders.push_back(ulAddress);
        ports.push_back(unPort);
        if (readAgain && socket)
            socket->Read(65535);
        return QZR_OK;
    }
    std::vector<std::string> datagrams;
    std::vector<QZRESULT> statuses;
    std::vector<uint32_t> senders;
    std::vector<uint16_t> ports;
    bool readAgain = false;
    // Borrowed: the fixture owns the reference and releases it in TearDown. A counted pointer here
    // would make a cycle, as the socket holds a reference to its response.
    IQZUDPSocket* socket = nullptr;
};

// Returns the buffer with one reference that the caller must release. That can be done right after
// WriteTo, because the send list holds a reference of its own.
IQZBuffer* UdpTestBuffer(const std::string& bytes)
{
    auto* buffer = new CQZBuffer;
    buffer->AddRef();
    buffer->Set(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return buffer;
}

// A plain POSIX datagram socket on 127.0.0.1, the far side.
class UdpPeer {
public:
    UdpPeer()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still zero here, so the system picks a free one; getsockname then reads back
        // which it was.
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~UdpPeer() { close(fd); }
    void SendTo(uint16_t toPort, const std::string& bytes) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(toPort);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // One datagram, waiting up to ten seconds; empty when none came.
    std::string Receive() const
    {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 10000) != 1)
            return {};
        // Larger than the 65507 bytes a UDP datagram can carry over IPv4, so recv cannot cut one
        // short. The string is then shrunk to what came, and a failed recv gives an empty string
        // just as a timeout does.
        std::string bytes(65536, '\0');
        const ssize_t got = recv(fd, bytes.data(), bytes.size(), 0);
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return bytes;
    }
    int fd = -1;
    uint16_t port = 0;
};

// The parameter says whether the network thread is used. The fixture owns the sockets and
// responses that NewSocket hands out, so tests borrow the pointers and release nothing themselves.
class UdpSocketTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        QZNetResetPreferenceState();
        context->AddRef();
        // Written before Create so that the services start in the mode under test. The preference
        // state is reset before and after, which keeps one mode from leaking into the next test.
        context->Preferences()->SetText("NetworkThreading", Threaded() ? "1" : "0");
        ASSERT_EQ(QZNetworkServices::Create(context, services), QZR_OK);
    }
    void TearDown() override
    {
        // Users go before what they use: sockets hold references to their response and to the
        // services, so they are released first, then the responses, the services and last the
        // context.
        for (IQZUDPSocket* socket : sockets)
            socket->Release();
        for (UdpTestResponse* response : responses)
            response->Release();
        unix_net_restore_syscalls();
        services->Close();
        services->Release();
        context->Close();
        context->Release();
        QZNetResetPreferenceState();
    }
    // Virtual because the direct fixture runs under TEST_F, where there is no parameter and
    // GetParam would fail; it overrides this instead.
    virtual bool Threaded() const { return GetParam(); }
    QZUDPSocket* NewSocket(UdpTestResponse*& response)
    {
        IQZUDPSocket* socket = nullptr;
        EXPECT_EQ(services->CreateUDPSocket(socket), QZR_OK);
        sockets.push_back(socket);
        response = new UdpTestResponse;
        response->AddRef();
        response->socket = socket;
        responses.push_back(response);
        EXPECT_EQ(socket->Init(0, 0, response), QZR_OK);
        return static_cast<QZUDPSocket*>(socket);
    }
    // Without a network thread nobody else serves the sockets, so the second argument has the
    // test's own thread do that work while it waits.
    bool Pump(const std::function<bool()>& done) { return context->PumpUntil(done, !Threaded()); }
    uint16_t PortOf(IQZUDPSocket* socket)
    {
        uint16_t port = 0;
        EXPECT_EQ(socket->GetLocalPort(port), QZR_OK);
        return port;
    }

    NetTestContext* context = new NetTestContext;
    QZNetworkServices* services = nullptr;
    std::vector<IQZUDPSocket*> sockets;
    std::vector<UdpTestResponse*> responses;
};

TEST_P(UdpSocketTest, TwoSocketsExchangeDatagramsAndAReadBindsFirst)
{
    UdpTestResponse* first = nullptr;
    UdpTestResponse* second = nullptr;
    QZUDPSocket* a = NewSocket(first);
    QZUDPSocket* b = NewSocket(second);
    uint16_t unbound = 0;
    EXPECT_EQ(a->GetLocalPort(unbound), QZR_FAIL);
    // Read before Bind binds to any address and an ephemeral port.
    ASSERT_EQ(a->Read(65535), QZR_OK);
    EXPECT_EQ(a->Bind(0, 0), QZR_UNEXPECTED);
    // The first Read found nothing and left m_bReadPending set. A second is refused until ReadDone
    // has been called, and the refusal leaves the first one standing: the datagram below still
    // reaches it.
    EXPECT_EQ(a->Read(65535), QZR_UNEXPECTED) << "a read is pending";
    ASSERT_EQ(b->Bind(kLoopback, 0), QZR_OK);
    const uint16_t portA = PortOf(a);
    const uint16_t portB = PortOf(b);
    EXPECT_NE(portA, 0);
    EXPECT_NE(portA, 0xFFFF);

    IQZBuffer* hello = UdpTestBuffer("hello");
    ASSERT_EQ(b->WriteTo(kLoopback, portA, hello), QZR_OK);
    hello->Release();
    ASSERT_TRUE(Pump([&] { return first->datagrams.size() == 1; }));
    EXPECT_EQ(first->datagrams[0], "hello");
    EXPECT_EQ(first->senders[0], kLoopback);
    EXPECT_EQ(first->ports[0], portB);

    ASSERT_EQ(b->Read(65535), QZR_OK);
    // The largest IPv4 datagram arrives whole.
    const std::string large(65507, 'L');
    // 65507 is the 65535 bytes of the largest IPv4 packet less 20 for the IP header and 8 for the
    // UDP header.
    IQZBuffer* big = UdpTestBuffer(large);
    ASSERT_EQ(a->WriteTo(kLoopback, portB, big), QZR_OK);
    big->Release();
    ASSERT_TRUE(Pump([&] { return second->datagrams.size() == 1; }));
    EXPECT_EQ(second->datagrams[0], large);
}

TEST_P(UdpSocketTest, ReadsFromInsideReadDoneAreServedByTheRunningRead)
{
    struct Case {
        size_t queued;
        size_t inFirstRead;
    };
    // Three queued datagrams take three passes, all within the first Read. Of 300, the first Read
    // delivers 200, the value of kMaxReadPasses, and the other 100 come through the scheduled
    // read.
    for (const Case c : {Case{3, 3}, Case{300, 200}}) {
        UdpTestResponse* response = nullptr;
        QZUDPSocket* socket = NewSocket(response);
        ASSERT_EQ(socket->Bind(kLoopback, 0), QZR_OK);
        UdpPeer peer;
        for (size_t i = 0; i < c.queued; ++i) {
            peer.SendTo(PortOf(socket), std::to_string(i));
            // Waiting after each 50 lets the socket move them to its own list before more are
            // sent, so a burst does not overflow the system's receive buffer and lose some.
            if (i % 50 == 49) {
                ASSERT_TRUE(Pump([&] { return socket->ReceivedCount() == i + 1; }));
            }
        }
        ASSERT_TRUE(Pump([&] { return socket->ReceivedCount() == c.queued; }));
        response->readAgain = true;
        ASSERT_EQ(socket->Read(65535), QZR_OK);
        EXPECT_EQ(response->datagrams.size(), c.inFirstRead) << c.queued;
        ASSERT_TRUE(Pump([&] { return response->datagrams.size() == c.queued; }));
        EXPECT_EQ(response->datagrams.front(), "0");
        EXPECT_EQ(response->datagrams.back(), std::to_string(c.queued - 1));
        response->readAgain = false;
    }
}

TEST_P(UdpSocketTest, TheReceivedListKeepsTheNewest1024)
{
    UdpTestResponse* response = nullptr;
    QZUDPSocket* socket = NewSocket(response);
    ASSERT_EQ(socket->Bind(kLoopback, 0), QZR_OK);
    UdpPeer peer;
    const size_t sent = 1100;
    for (size_t i = 0; i < sent; ++i) {
        peer.SendTo(PortOf(socket), std::to_string(i));
        if (i % 100 == 99) {
            // Past the limit the list stays at 1024 while the dropped count grows, so the sum of
            // the two is what follows the number sent.
            ASSERT_TRUE(Pump([&] { return socket->ReceivedCount() + socket->DroppedCount() == i + 1; }));
        }
    }
    EXPECT_EQ(socket->ReceivedCount(), QZUDPSocket::kMaxReceived);
    EXPECT_EQ(socket->DroppedCount(), sent - QZUDPSocket::kMaxReceived);
    ASSERT_EQ(socket->Read(65535), QZR_OK);
    ASSERT_TRUE(Pump([&] { return response->datagrams.size() == 1; }));
    // 1100 sent less 1024 kept makes 76 dropped, numbers 0 to 75, so the oldest one left reads
    // "76".
    EXPECT_EQ(response->datagrams[0], std::to_string(sent - QZUDPSocket::kMaxReceived));
}

INSTANTIATE_TEST_SUITE_P(NetworkThreading, UdpSocketTest, ::testing::Bool());

// Cases that replace system calls of the caller's thread: without the network thread.
class UdpSocketDirectTest : public UdpSocketTest {
protected:
    bool Threaded() const override { return false; }
};

// Globals because the replaced system calls are plain function pointers: a lambda that captures
// cannot be converted to one, so the hooks reach their state here.
std::vector<std::string> g_setOptions;
int g_sendtoFailures = 0;
int g_sendtoErrno = 0;

TEST_F(UdpSocketDirectTest, EachQueuedDatagramKeepsItsDestinationAndFailedSendsAreRetried)
{
    for (const int error : {EAGAIN, ECONNREFUSED}) {
        UdpTestResponse* response = nullptr;
        QZUDPSocket* socket = NewSocket(response);
        ASSERT_EQ(socket->Bind(kLoopback, 0), QZR_OK);
        UdpPeer first;
        UdpPeer second;
        g_sendtoFailures = 1;
        g_sendtoErrno = error;
        unix_net_syscalls().sendto = [](int fd, const void* buffer, size_t length, int flags, const sockaddr* address,
                                        socklen_t addressLength) -> ssize_t {
            if (g_sendtoFailures > 0) {
                --g_sendtoFailures;
                errno = g_sendtoErrno;
                return -1;
            }
            return ::sendto(fd, buffer, length, flags, address, addressLength);
        };
        IQZBuffer* one = UdpTestBuffer("one");
        IQZBuffer* two = UdpTestBuffer("two");
        // The result is not checked, as it depends on the error injected. The counter at zero
        // shows that the send was tried and refused, which leaves "one" queued with the first
        // peer's port.
        socket->WriteTo(kLoopback, first.port, one);
        EXPECT_EQ(g_sendtoFailures, 0);
        // This call's pass starts at the front of the list: it sends "one" to the first peer and
        // then "two" to the second. Were the destination kept once per socket, both would go to
        // the second.
        ASSERT_EQ(socket->WriteTo(kLoopback, second.port, two), QZR_OK);
        one->Release();
        two->Release();
        EXPECT_EQ(first.Receive(), "one") << error;
        EXPECT_EQ(second.Receive(), "two") << error;

        // A lone refused datagram goes out on the write callback's next pass.
        g_sendtoFailures = 1;
        IQZBuffer* three = UdpTestBuffer("three");
        socket->WriteTo(kLoopback, first.port, three);
        three->Release();
        // The peer is looked at without waiting, because blocking here would stop the pumping that
        // runs the scheduled write.
        ASSERT_TRUE(Pump([&] {
            pollfd entry{first.fd, POLLIN, 0};
            return poll(&entry, 1, 0) == 1;
        }));
        EXPECT_EQ(first.Receive(), "three");
        unix_net_restore_syscalls();
    }
}

TEST_F(UdpSocketDirectTest, OptionsBeforeBindAreKeptForIt)
{
    g_setOptions.clear();
    unix_net_syscalls().setsockopt = [](int fd, int level, int name, const void* value, socklen_t length) -> int {
        if (level == SOL_SOCKET)
            g_setOptions.push_back(std::to_string(name) + "=" + std::to_string(*static_cast<const int*>(value)));
        return ::setsockopt(fd, level, name, value, length);
    };
    UdpTestResponse* response = nullptr;
    QZUDPSocket* socket = NewSocket(response);
    EXPECT_EQ(socket->SetOption(QZ_SOCKOPT_BROADCAST, 1), QZR_OK);
    EXPECT_EQ(socket->SetOption(QZ_SOCKOPT_REUSE_ADDR, 1), QZR_OK);
    EXPECT_EQ(socket->SetOption(QZ_SOCKOPT_SET_RECVBUF_SIZE, 1), QZR_FAIL);
    EXPECT_EQ(socket->SetOption(QZ_SOCKOPT_IP_TOS, 1), QZR_FAIL);
    // Nothing may have reached the system yet: the two accepted options are stored and the two
    // refused ones are not handled by SetOption.
    EXPECT_TRUE(g_setOptions.empty());
    ASSERT_EQ(socket->Bind(kLoopback, 0), QZR_OK);
    const std::string broadcast = std::to_string(SO_BROADCAST) + "=1";
    const std::string reuse = std::to_string(SO_REUSEADDR) + "=1";
    // Searched for and not compared as a whole list, since Bind sets other things on the socket
    // too, such as its receive size.
    EXPECT_NE(std::find(g_setOptions.begin(), g_setOptions.end(), broadcast), g_setOptions.end());
    EXPECT_NE(std::find(g_setOptions.begin(), g_setOptions.end(), reuse), g_setOptions.end());
    EXPECT_EQ(socket->SetOption(QZ_PRIVATE_SOCKOPT_IGNORE_CONNRESET, 1), QZR_OK);
    IQZUDPSocket* unbound = nullptr;
    ASSERT_EQ(services->CreateUDPSocket(unbound), QZR_OK);
    EXPECT_EQ(unbound->Init(0, 0, nullptr), QZR_UNEXPECTED);
    unbound->Release();
}

// In a private network namespace (a child process of its own, without the network thread):
// loopback up with multicast and a route for the groups. A member receives a group datagram;
// leaving drops one received and not yet read. The exit status names the step that failed; 77
// means the namespace cannot be made here.
int UdpSocketMulticastChild()
{
    if (!net_test::EnterMulticastTestNamespace())
        return 77;

    auto* context = new NetTestContext;
    context->AddRef();
    context->Preferences()->SetText("NetworkThreading", "0");
    QZNetworkServices* services = nullptr;
    if (QZNetworkServices::Create(context, services) != QZR_OK)
        return 1;
    auto* response = new UdpTestResponse;
    response->AddRef();
    IQZUDPSocket* member = nullptr;
    IQZUDPSocket* sender = nullptr;
    services->CreateUDPSocket(member);
    services->CreateUDPSocket(sender);
    if (member->Init(0, 0, response) != QZR_OK || sender->Init(0, 0, response) != QZR_OK)
        return 2;
    if (member->Bind(0, 0) != QZR_OK || sender->Bind(kLoopback, 0) != QZR_OK)
        return 3;
    const uint32_t group = 0xEF010203;
    if (member->JoinMulticastGroup(group, kLoopback) != QZR_OK)
        return 4;
    IQZUDPMulticastInit* multicast = nullptr;
    auto* senderOptions = static_cast<QZUDPSocket*>(sender);
    if (sender->QueryInterface(IID_IQZUDPMulticastInit, reinterpret_cast<void**>(&multicast)) != QZR_OK ||
        multicast->InitMulticast(1) != QZR_OK || senderOptions->SetOption(QZ_SOCKOPT_MULTICAST_IF, kLoopback) != 0)
        return 5;
    multicast->Release();
    uint16_t memberPort = 0;
    member->GetLocalPort(memberPort);
    auto* memberSocket = static_cast<QZUDPSocket*>(member);
    IQZBuffer* bytes = UdpTestBuffer("group");
    sender->WriteTo(group, memberPort, bytes);
    if (member->Read(65535) != QZR_OK ||
        !context->PumpUntil([&] { return response->datagrams.size() == 1; }, true) || response->datagrams[0] != "group")
        return 6;
    // No Read is pending now, as the one above was used up by the first datagram, so this one
    // stays in the received list for LeaveMulticastGroup to drop.
    sender->WriteTo(group, memberPort, bytes);
    if (!context->PumpUntil([&] { return memberSocket->ReceivedCount() == 1; }, true))
        return 7;
    if (member->LeaveMulticastGroup(group, kLoopback) != QZR_OK || memberSocket->ReceivedCount() != 0)
        return 8;
    bytes->Release();
    member->Release();
    sender->Release();
    response->Release();
    services->Close();
    services->Release();
    context->Close();
    context->Release();
    return 0;
}

TEST(UdpSocketMulticastTest, MembershipInAPrivateNetworkNamespace)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(UdpSocketMulticastChild());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no private network namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "step that failed";
}

}  // namespace
