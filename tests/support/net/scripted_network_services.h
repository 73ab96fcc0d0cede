// Scripted network services for tests of what sits on IQZNetworkServices: TCP, UDP and listen
// sockets and a resolver that log what they are asked and report, in order, from a second
// thread of their own, as the real network thread does. Connects to listed addresses are
// refused, names resolve through a table, and the test hands in received bytes, datagrams
// and accepted connections. Install() makes them what QZNetworkServices::Create answers.
// Header-only.
#pragma once

#include <arpa/inet.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/net/network_services.h"
#include "framework/net/sock_addr_in4.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_ref_count.h"

namespace net_test {

// Turns socket and resolver calls into log lines and callbacks, so a test can drive network code
// without a network. Bind, connect, read, write and resolve requests log on the calling thread;
// outcomes are queued with Post and run one by one on the services' thread. The test feeds input
// through Receive and Accept, which use the same queue, then calls Drain before checking what
// arrived and TakeLog for what was asked. An object needs Init with a response before anything
// that reports, because the hold on that response is taken without a null check. The services own
// a reference on each object they make until they are destroyed.
inline IQZBuffer* ScriptedBuffer(const std::string& bytes)
{
    auto* buffer = new CQZBuffer;
    buffer->AddRef();
    buffer->Set(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return buffer;
}

class ScriptedNetworkServices;

// Keeps a reference on the object until the report ran.
template <class T>
class ScriptedHold {
public:
    // The pointer must not be null. Copying takes another reference because std::function copies
    // its captures, and each copy releases its own on destruction.
    explicit ScriptedHold(T* p) : m_p(p) { m_p->AddRef(); }
    ScriptedHold(const ScriptedHold& other) : m_p(other.m_p) { m_p->AddRef(); }
    ScriptedHold& operator=(const ScriptedHold&) = delete;
    ~ScriptedHold() { m_p->Release(); }
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }

private:
    T* m_p;
};

// The pointer to the services is not counted, so the services must outlive any call made on the
// socket.
class ScriptedTCPSocket final : public IQZTCPSocket, public IQZSetSocketOption {
public:
    explicit ScriptedTCPSocket(ScriptedNetworkServices* pServices) : m_pServices(pServices) {}
    virtual ~ScriptedTCPSocket() { QZReleaseAndNull(m_pResponse); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // IUnknown is answered through the IQZTCPSocket base, so a caller asking for it gets one
        // consistent pointer although the class has two interface bases.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZTCPSocket), QZ_QI_ENTRY(IQZTCPSocket),
                                      QZ_QI_ENTRY(IQZSetSocketOption)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Init(IQZTCPResponse* pResponse) override
    {
        // The new response is referenced before the old one is released, so a second Init with the
        // same response cannot drop its last reference. Reports already posted still go to the
        // response they were posted with.
        pResponse->AddRef();
        QZReleaseAndNull(m_pResponse);
        m_pResponse = pResponse;
        return QZR_OK;
    }
    QZRESULT Bind(uint32_t ulLocalAddress, uint16_t unPort) override;
    QZRESULT Connect(const char* pszAddress, uint16_t unPort) override;
    QZRESULT Read(uint16_t ulSize) override;
    QZRESULT Write(IQZBuffer* pBuffer) override;
    QZRESULT GetForeignAddress(uint32_t& ulAddress) override
    {
        ulAddress = foreignAddress;
        return QZR_OK;
    }
    QZRESULT GetLocalAddress(uint32_t& ulAddress) override
    {
        ulAddress = 0x7F000001;
        return QZR_OK;
    }
    QZRESULT GetForeignPort(uint16_t& unPort) override
    {
        unPort = foreignPort;
        return QZR_OK;
    }
    QZRESULT GetLocalPort(uint16_t& unPort) override
    {
        unPort = 40000;
        return QZR_OK;
    }
    QZRESULT SetOption(QZ_SOCKET_OPTION option, uint32_t ulValue) override;

    // Reports the bytes as received (with ReadDone) from the network thread.
    void Receive(const std::string& bytes);

    // Peer in host order: set by a connect that is not refused or by Accept, otherwise left at 0.
    uint32_t foreignAddress = 0;
    uint16_t foreignPort = 0;

private:
    ScriptedNetworkServices* m_pServices;
    IQZTCPResponse* m_pResponse = nullptr;
};

class ScriptedUDPSocket final : public IQZUDPSocket, public IQZSetSocketOption {
public:
    explicit ScriptedUDPSocket(ScriptedNetworkServices* pServices) : m_pServices(pServices) {}
    virtual ~ScriptedUDPSocket() { QZReleaseAndNull(m_pResponse); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZUDPSocket), QZ_QI_ENTRY(IQZUDPSocket),
                                      QZ_QI_ENTRY(IQZSetSocketOption)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Init(uint32_t, uint16_t, IQZUDPResponse* pResponse) override
    {
        // The address and port arguments are ignored and not logged; only Bind leaves a trace of
        // them.
        pResponse->AddRef();
        QZReleaseAndNull(m_pResponse);
        m_pResponse = pResponse;
        return QZR_OK;
    }
    QZRESULT Bind(uint32_t ulLocalAddress, uint16_t unPort) override;
    QZRESULT Read(uint16_t ulSize) override;
    QZRESULT WriteTo(uint32_t ulAddress, uint16_t unPort, IQZBuffer* pBuffer) override;
    QZRESULT GetLocalPort(uint16_t& unPort) override
    {
        unPort = 5004;
        return QZR_OK;
    }
    // Joining and leaving succeed without a log line, so a test cannot see them in TakeLog.
    QZRESULT JoinMulticastGroup(uint32_t, uint32_t) override { return QZR_OK; }
    QZRESULT LeaveMulticastGroup(uint32_t, uint32_t) override { return QZR_OK; }
    QZRESULT SetOption(QZ_SOCKET_OPTION option, uint32_t ulValue) override;

    // Reports a datagram from the host-order address and port.
    void Receive(const std::string& bytes, uint32_t ulAddress, uint16_t unPort);

private:
    ScriptedNetworkServices* m_pServices;
    IQZUDPResponse* m_pResponse = nullptr;
};

class ScriptedListenSocket final : public IQZListenSocket {
public:
    explicit ScriptedListenSocket(ScriptedNetworkServices* pServices) : m_pServices(pServices) {}
    virtual ~ScriptedListenSocket() { QZReleaseAndNull(m_pResponse); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZListenSocket), QZ_QI_ENTRY(IQZListenSocket)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Init(uint32_t ulLocalAddress, uint16_t unPort, IQZListenResponse* pResponse) override;
    // Reports an accepted connection from the host-order address and port.
    void Accept(uint32_t ulPeerAddress, uint16_t unPeerPort);

private:
    ScriptedNetworkServices* m_pServices;
    IQZListenResponse* m_pResponse = nullptr;
};

class ScriptedResolver final : public IQZResolver {
public:
    explicit ScriptedResolver(ScriptedNetworkServices* pServices) : m_pServices(pServices) {}
    virtual ~ScriptedResolver() { QZReleaseAndNull(m_pResponse); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZResolver), QZ_QI_ENTRY(IQZResolver)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Init(IQZResolverResponse* pResponse) override
    {
        pResponse->AddRef();
        QZReleaseAndNull(m_pResponse);
        m_pResponse = pResponse;
        return QZR_OK;
    }
    QZRESULT GetHostByName(const char* pszHost) override;

private:
    ScriptedNetworkServices* m_pServices;
    IQZResolverResponse* m_pResponse = nullptr;
};

class ScriptedNetworkServices final : public QZNetworkServices {
public:
    // The thread may enter Run before this constructor ends, which is why m_thread is declared
    // last: the mutex, queue and counters it uses are already built by then.
    ScriptedNetworkServices() : m_thread([this] { Run(); }) {}
    // The thread has to be joined before the members go, as destroying a joinable std::thread
    // terminates the program.
    ~ScriptedNetworkServices() override { Stop(); }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZNetworkServices), QZ_QI_ENTRY(IQZNetworkServices)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT CreateTCPSocket(IQZTCPSocket*& pSocket) override { return Made(new ScriptedTCPSocket(this), tcpSockets, pSocket); }
    QZRESULT CreateUDPSocket(IQZUDPSocket*& pSocket) override { return Made(new ScriptedUDPSocket(this), udpSockets, pSocket); }
    QZRESULT CreateListenSocket(IQZListenSocket*& pSocket) override
    {
        return Made(new ScriptedListenSocket(this), listenSockets, pSocket);
    }
    QZRESULT CreateResolver(IQZResolver*& pResolver) override { return Made(new ScriptedResolver(this), resolvers, pResolver); }
    // Only logs; the thread keeps running reports until the destructor.
    void Close() override { Log("close"); }

    // Runs the report on the network thread, after those posted before it.
    void Post(std::function<void()> report)
    {
        // The report and its count change under one lock, so Drain never sees one without the
        // other. notify_all is needed because the network thread and Drain wait on the same
        // condition: a single wake could go to a Drain and leave the report lying.
        std::lock_guard lock(m_mutex);
        m_reports.push_back(std::move(report));
        ++m_ulPosted;
        m_wake.notify_all();
    }
    // Waits until every report posted so far has run; false when that took beyond the guard.
    bool Drain()
    {
        std::unique_lock lock(m_mutex);
        // The target is fixed on entry: with 3 posted and 1 run it waits for m_ulRun to reach 3,
        // and a fourth report posted meanwhile by one of those is not waited for. Called from
        // inside a report it would wait for that report itself and answer false after 10 seconds.
        const uint64_t target = m_ulPosted;
        return m_wake.wait_for(lock, std::chrono::seconds(10), [&] { return m_ulRun >= target; });
    }
    void Log(const std::string& line)
    {
        // The mutex is not recursive, so Log, TakeLog, Refuses and Post must not be called with it
        // held.
        std::lock_guard lock(m_mutex);
        m_log.push_back(line);
    }
    std::vector<std::string> TakeLog()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> log;
        // Swapping empties the log, so each call answers only the lines added since the last one.
        log.swap(m_log);
        return log;
    }
    bool Refuses(const std::string& endpoint)
    {
        std::lock_guard lock(m_mutex);
        return refused.count(endpoint) != 0;
    }

    // "address:port" of the connects to refuse; host names and their host-order addresses.
    std::set<std::string> refused;
    // Looked up by exact text when GetHostByName is called, so entries must be in place before the
    // request.
    std::map<std::string, uint32_t> hosts;
    // Objects in order of creation, kept here after the client lets go of them. Sockets from
    // Accept are added on the network thread, so Drain before looking for one.
    std::vector<ScriptedTCPSocket*> tcpSockets;
    std::vector<ScriptedUDPSocket*> udpSockets;
    std::vector<ScriptedListenSocket*> listenSockets;
    std::vector<ScriptedResolver*> resolvers;

    // The services every QZNetworkServices::Create answers from now on (null: none again).
    static void Install(ScriptedNetworkServices* pServices)
    {
        // No reference is taken: the services must stay alive until another Install replaces them
        // or clears them with null.
        Installed() = pServices;
        QZNetworkServicesHooks::SetServicesMaker(pServices ? &MakeInstalled : nullptr);
    }

private:
    template <class T, class I>
    QZRESULT Made(T* pObject, std::vector<T*>& made, I*& pOut)
    {
        pObject->AddRef();
        made.push_back(pObject);
        m_held.push_back(static_cast<I*>(pObject));
        pOut = pObject;
        pObject->AddRef();
        return QZR_OK;
    }
    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_bStop || !m_reports.empty(); });
            // Reached with an empty queue only when stopping, so reports still queued at Stop run
            // before the thread ends.
            if (m_reports.empty())
                return;
            std::function<void()> report = std::move(m_reports.front());
            m_reports.pop_front();
            // Reports run unlocked because they call back into code that may Log, Post or connect
            // again, each of which takes the mutex.
            lock.unlock();
            report();
            // Destroys the captures, and with them the held references, while still unlocked and
            // before the report counts as run. After a successful Drain the finished reports
            // therefore hold nothing, and a destructor triggered here may use the services.
            report = nullptr;
            lock.lock();
            ++m_ulRun;
            m_wake.notify_all();
        }
    }
    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bStop = true;
            m_wake.notify_all();
        }
        // Joining comes before the releases, since the last reports may still use the sockets or,
        // through Accept, add one to m_held.
        if (m_thread.joinable())
            m_thread.join();
        for (IUnknown* object : m_held)
            object->Release();
        m_held.clear();
    }
    static ScriptedNetworkServices*& Installed()
    {
        static ScriptedNetworkServices* installed = nullptr;
        return installed;
    }
    static QZRESULT MakeInstalled(IUnknown*, QZNetworkServices*& pServices)
    {
        pServices = Installed();
        if (!pServices)
            return QZR_OUTOFMEMORY;
        // The reference handed to the caller of Create.
        pServices->AddRef();
        return QZR_OK;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_reports;
    uint64_t m_ulPosted = 0;
    uint64_t m_ulRun = 0;
    bool m_bStop = false;
    std::vector<std::string> m_log;
    std::vector<IUnknown*> m_held;
    std::thread m_thread;
};

inline QZRESULT ScriptedTCPSocket::Bind(uint32_t ulLocalAddress, uint16_t unPort)
{
    m_pServices->Log("tcp bind " + QZSockUtil::DottedText(ulLocalAddress) + ":" + std::to_string(unPort));
    return QZR_OK;
}

inline QZRESULT ScriptedTCPSocket::Connect(const char* pszAddress, uint16_t unPort)
{
    const std::string endpoint = std::string(pszAddress) + ":" + std::to_string(unPort);
    m_pServices->Log("tcp connect " + endpoint);
    // Decided now, not when the report runs; later changes to the set do not affect this connect.
    const bool refused = m_pServices->Refuses(endpoint);
    if (!refused) {
        in_addr parsed{};
        inet_pton(AF_INET, pszAddress, &parsed);
        foreignAddress = ntohl(parsed.s_addr);
        foreignPort = unPort;
    }
    ScriptedHold<IQZTCPResponse> response(m_pResponse);
    // A refusal shows only in ConnectDone; Connect itself still returns QZR_OK.
    m_pServices->Post([response, refused] { response->ConnectDone(refused ? QZR_SERVER_DISCONNECTED : QZR_OK); });
    return QZR_OK;
}

inline QZRESULT ScriptedTCPSocket::Read(uint16_t ulSize)
{
    // Only logs the request. Receive delivers its bytes whether or not a Read is waiting, and does
    // not cut them to the size asked.
    m_pServices->Log("tcp read " + std::to_string(ulSize));
    return QZR_OK;
}

inline QZRESULT ScriptedTCPSocket::Write(IQZBuffer* pBuffer)
{
    // The size is passed along, so bytes after a zero byte are logged too. No completion is
    // reported for a write.
    m_pServices->Log("tcp write " + std::string(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize()));
    return QZR_OK;
}

inline QZRESULT ScriptedTCPSocket::SetOption(QZ_SOCKET_OPTION option, uint32_t ulValue)
{
    m_pServices->Log("tcp option " + std::to_string(option) + "=" + std::to_string(ulValue));
    return QZR_OK;
}

inline void ScriptedTCPSocket::Receive(const std::string& bytes)
{
    ScriptedHold<IQZTCPResponse> response(m_pResponse);
    m_pServices->Post([response, bytes] {
        IQZBuffer* buffer = ScriptedBuffer(bytes);
        response->ReadDone(QZR_OK, buffer);
        // Drops the reference from ScriptedBuffer, so a receiver that keeps the buffer past
        // ReadDone needs its own.
        buffer->Release();
    });
}

inline QZRESULT ScriptedUDPSocket::Bind(uint32_t ulLocalAddress, uint16_t unPort)
{
    m_pServices->Log("udp bind " + QZSockUtil::DottedText(ulLocalAddress) + ":" + std::to_string(unPort));
    return QZR_OK;
}

inline QZRESULT ScriptedUDPSocket::Read(uint16_t ulSize)
{
    m_pServices->Log("udp read " + std::to_string(ulSize));
    return QZR_OK;
}

inline QZRESULT ScriptedUDPSocket::WriteTo(uint32_t ulAddress, uint16_t unPort, IQZBuffer* pBuffer)
{
    m_pServices->Log("udp send " + QZSockUtil::DottedText(ulAddress) + ":" + std::to_string(unPort) + " " +
                     std::string(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize()));
    return QZR_OK;
}

inline QZRESULT ScriptedUDPSocket::SetOption(QZ_SOCKET_OPTION option, uint32_t ulValue)
{
    m_pServices->Log("udp option " + std::to_string(option) + "=" + std::to_string(ulValue));
    return QZR_OK;
}

inline void ScriptedUDPSocket::Receive(const std::string& bytes, uint32_t ulAddress, uint16_t unPort)
{
    ScriptedHold<IQZUDPResponse> response(m_pResponse);
    m_pServices->Post([response, bytes, ulAddress, unPort] {
        IQZBuffer* buffer = ScriptedBuffer(bytes);
        response->ReadDone(QZR_OK, buffer, ulAddress, unPort);
        buffer->Release();
    });
}

inline QZRESULT ScriptedListenSocket::Init(uint32_t ulLocalAddress, uint16_t unPort, IQZListenResponse* pResponse)
{
    m_pServices->Log("listen " + std::to_string(ulLocalAddress) + ":" + std::to_string(unPort));
    pResponse->AddRef();
    QZReleaseAndNull(m_pResponse);
    m_pResponse = pResponse;
    return QZR_OK;
}

inline void ScriptedListenSocket::Accept(uint32_t ulPeerAddress, uint16_t unPeerPort)
{
    ScriptedHold<IQZListenResponse> response(m_pResponse);
    ScriptedNetworkServices* services = m_pServices;
    m_pServices->Post([response, services, ulPeerAddress, unPeerPort] {
        IQZTCPSocket* accepted = nullptr;
        services->CreateTCPSocket(accepted);
        // Valid because CreateTCPSocket makes nothing but ScriptedTCPSocket. The peer is filled in
        // before NewConnection so the handler can query it.
        auto* tcp = static_cast<ScriptedTCPSocket*>(accepted);
        tcp->foreignAddress = ulPeerAddress;
        tcp->foreignPort = unPeerPort;
        response->NewConnection(QZR_OK, accepted);
        // Gives up the reference from CreateTCPSocket; the one in m_held keeps the socket usable
        // by the test even if the handler did not keep it.
        accepted->Release();
    });
}

inline QZRESULT ScriptedResolver::GetHostByName(const char* pszHost)
{
    m_pServices->Log(std::string("resolve ") + pszHost);
    auto it = m_pServices->hosts.find(pszHost);
    const bool found = it != m_pServices->hosts.end();
    const uint32_t address = found ? it->second : 0;
    ScriptedHold<IQZResolverResponse> response(m_pResponse);
    m_pServices->Post([response, found, address] {
        // An unknown name is reported as QZR_FAIL with address 0, while the call itself returns
        // QZR_OK.
        response->GetHostByNameDone(found ? QZR_OK : QZR_FAIL, address);
    });
    return QZR_OK;
}

}  // namespace net_test
