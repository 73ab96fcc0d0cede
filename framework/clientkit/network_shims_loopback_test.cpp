// The network shims over the real network services on loopback, with the network thread and
// without: a resolver finds "localhost", and a socket echoes through a listening socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "framework/clientkit/media_platform.h"
#include "framework/net/sock_addr_in4.h"
#include "framework/sources/client_net_services_shim.h"
#include "tests/support/clientkit/platform_init_context.h"

namespace {

// One object takes the callbacks of the resolver, the client socket and the listener. With network
// threading they may arrive on another thread, so the fields are written under the mutex and the
// tests read them under it while waiting.
class LoopbackShimResponses final : public IQZSocketResponse,
                                    public IQZResolveResponse,
                                    public IQZListeningSocketResponse {
public:
    // Gives back the reference taken in ConnectionAccepted, so the test closes the accepted socket
    // but does not release it.
    virtual ~LoopbackShimResponses() { QZReleaseAndNull(accepted); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSocketResponse), QZ_QI_ENTRY(IQZSocketResponse),
                                      QZ_QI_ENTRY(IQZResolveResponse), QZ_QI_ENTRY(IQZListeningSocketResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT EventPending(uint32_t ulEvent, QZRESULT status) override
    {
        std::lock_guard lock(mutex);
        // A failed connect leaves the flag false, and the test then fails when PumpUntil runs out
        // of time.
        if (ulEvent == QZ_SOCK_EVENT_CONNECT && QZ_SUCCEEDED(status))
            connected = true;
        return QZR_OK;
    }
    QZRESULT GetAddrInfoDone(QZRESULT status, uint32_t ulCount, IQZSockAddr** ppAddresses) override
    {
        std::lock_guard lock(mutex);
        uint32_t address = 0;
        if (QZ_SUCCEEDED(status) && ulCount > 0)
            QZSockUtil::GetIN4Address(ppAddresses[0], address);
        resolved = ulCount ? QZSockUtil::DottedText(address) + ":" + std::to_string(ppAddresses[0]->GetPort())
                           : "failed";
        return QZR_OK;
    }
    QZRESULT GetNameInfoDone(QZRESULT, const char*, const char*) override { return QZR_OK; }
    QZRESULT ConnectionAccepted(IQZSocket* pSocket, IQZSockAddr*) override
    {
        std::lock_guard lock(mutex);
        // Only the first connection is kept, so the single reference held here is neither lost nor
        // replaced.
        if (!accepted) {
            pSocket->AddRef();
            accepted = pSocket;
        }
        return QZR_OK;
    }
    std::mutex mutex;
    bool connected = false;
    std::string resolved;
    IQZSocket* accepted = nullptr;
};

// A port that was free a moment ago on 127.0.0.1.
uint16_t LoopbackShimFreePort()
{
    // The port in the address is left at 0, which makes bind pick a free one; getsockname then
    // tells which. The socket is closed again so that the listener can bind the same port.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// The caller owns the returned reference. The size is that of the text, without a terminating
// zero.
IQZBuffer* LoopbackShimText(const std::string& text)
{
    auto* buffer = new CQZBuffer;
    buffer->AddRef();
    buffer->Set(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    return buffer;
}

class NetworkShimsLoopbackTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        context->AddRef();
        // Has to be in place before Init, which receives the context as its preferences.
        context->values["NetworkThreading"] = GetParam();
        platform = CQZMediaPlatform::CreateInstance(nullptr, nullptr);
        platform->AddRef();
        ASSERT_EQ(platform->Init(static_cast<IQZPreferences*>(context)), QZR_OK);
        ASSERT_EQ(platform->QueryInterface(IID_IQZNetServices, reinterpret_cast<void**>(&net)), QZR_OK);
        ASSERT_EQ(platform->QueryInterface(IID_IQZMediaPlatformKicker2, reinterpret_cast<void**>(&kicker)), QZR_OK);
        // Names this thread as the one that will kick, which PumpUntil then does through Kick2.
        kicker->StartOnDemandKick(QZGetCurrentThreadID());
        responses->AddRef();
    }
    void TearDown() override
    {
        // Once this is the last reference, the accepted socket is released with it, ahead of the
        // platform's Close.
        responses->Release();
        QZReleaseAndNull(kicker);
        QZReleaseAndNull(net);
        if (platform) {
            platform->Close();
            platform->Release();
        }
        context->Release();
    }
    template <class Condition>
    bool PumpUntil(Condition condition)
    {
        // The condition is tested before each kick, so one that already holds costs nothing. The
        // ten seconds only bound a failing run, and sleepMs is ignored because the loop yields
        // instead of sleeping.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            uint32_t sleepMs = 0;
            kicker->Kick2(QZGetCurrentThreadID(), sleepMs);
            std::this_thread::yield();
        }
        return true;
    }
    // What a read gives, or "" while nothing has arrived.
    static std::string ReadText(IQZSocket* socket)
    {
        IQZBuffer* got = nullptr;
        // A socket that has nothing to read yet answers something other than QZR_OK, which becomes
        // the empty string that the waiting loops test for.
        if (socket->Read(got) != QZR_OK || !got)
            return {};
        std::string text(reinterpret_cast<const char*>(got->GetBuffer()), got->GetSize());
        got->Release();
        return text;
    }

    clientkit_test::PlatformInitContext* context = new clientkit_test::PlatformInitContext;
    CQZMediaPlatform* platform = nullptr;
    IQZNetServices* net = nullptr;
    IQZMediaPlatformKicker2* kicker = nullptr;
    LoopbackShimResponses* responses = new LoopbackShimResponses;
};

TEST_P(NetworkShimsLoopbackTest, ResolverAndEchoThroughAListeningSocket)
{
    IQZResolve* resolver = nullptr;
    ASSERT_EQ(net->CreateResolver(resolver), QZR_OK);
    ASSERT_EQ(resolver->Init(responses), QZR_OK);
    ASSERT_EQ(resolver->GetAddrInfo("localhost", "8554", nullptr), QZR_OK);
    // The lock lives only inside the condition. Held across Kick2 it would block a callback
    // delivered there, since the callbacks lock the same mutex and std::mutex cannot be locked
    // twice by one thread.
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard lock(responses->mutex);
        return !responses->resolved.empty();
    }));
    EXPECT_EQ(responses->resolved, "127.0.0.1:8554");

    const uint16_t port = LoopbackShimFreePort();
    IQZSockAddr* address = nullptr;
    // The address is given in host order: 0x7F000001 is 127.0.0.1.
    ASSERT_EQ(QZSockUtil::CreateAddrIN4(net, 0x7F000001, port, address), QZR_OK);
    IQZListeningSocket* listener = nullptr;
    ASSERT_EQ(net->CreateListeningSocket(listener), QZR_OK);
    ASSERT_EQ(listener->Init(QZ_SOCK_FAMILY_IN4, QZ_SOCK_TYPE_TCP, QZ_SOCK_PROTO_ANY, responses), QZR_OK);
    ASSERT_EQ(listener->Listen(address), QZR_OK);

    IQZSocket* client = nullptr;
    ASSERT_EQ(net->CreateSocket(client), QZR_OK);
    ASSERT_EQ(client->Init(QZ_SOCK_FAMILY_IN4, QZ_SOCK_TYPE_TCP, QZ_SOCK_PROTO_ANY), QZR_OK);
    // The response and the event selection are set before connecting, so the connect report has a
    // receiver.
    client->SetResponse(responses);
    client->SelectEvents(QZ_SOCK_EVENT_CONNECT | QZ_SOCK_EVENT_READ);
    ASSERT_EQ(client->ConnectToOne(address), QZR_OK);
    // The two ends report separately and in no fixed order, so both are awaited.
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard lock(responses->mutex);
        return responses->connected && responses->accepted;
    }));
    // Borrowed from responses, which holds the reference.
    IQZSocket* server = responses->accepted;
    server->SelectEvents(QZ_SOCK_EVENT_READ);

    IQZBuffer* ping = LoopbackShimText("ping");
    ASSERT_EQ(client->Write(ping), QZR_OK);
    ping->Release();
    std::string heard;
    // Reading takes the bytes out of the socket, so the condition has to store what it read; a
    // second read after the loop would find nothing.
    ASSERT_TRUE(PumpUntil([&] { return !(heard = ReadText(server)).empty(); }));
    EXPECT_EQ(heard, "ping");
    IQZBuffer* echo = LoopbackShimText(heard);
    ASSERT_EQ(server->Write(echo), QZR_OK);
    echo->Release();
    std::string back;
    ASSERT_TRUE(PumpUntil([&] { return !(back = ReadText(client)).empty(); }));
    EXPECT_EQ(back, "ping");

    client->Close();
    client->Release();
    // Only closed here, unlike the client, as the reference belongs to responses.
    server->Close();
    listener->Close();
    listener->Release();
    resolver->Close();
    resolver->Release();
    address->Release();
}

// Runs the same round trip with NetworkThreading "1" and "0", since the caller should see no
// difference.
INSTANTIATE_TEST_SUITE_P(Threading, NetworkShimsLoopbackTest, ::testing::Values("1", "0"));

}  // namespace
