// A scripted HTTP server for tests on 127.0.0.1 and a free port, on raw POSIX sockets so that
// it can play a bad server too: every connection is handed to the test's script on the
// server's thread, which reads the request bytes exactly as they came and answers with any
// bytes, in any pieces, slowly, or not at all, and may close or reset the connection.
// A connection layer (TLS, say) may sit between the socket and the script, which can still
// write raw bytes past it. The requests are recorded. Header-only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What a connection speaks over its socket, one object per connection.
class LoopbackConnectionLayer {
public:
    virtual ~LoopbackConnectionLayer() = default;
    // The layer's own opening on the accepted socket; false makes the server drop it.
    virtual bool Open(int fd) = 0;
    // Like recv: bytes, 0 at the end, negative on failure.
    virtual long Receive(char* pBuffer, size_t size) = 0;
    virtual bool Send(const std::string& bytes) = 0;
    // Bytes the layer holds already, so the socket need not be waited on.
    virtual bool Buffered() = 0;
    // Ends the layer before the socket closes.
    virtual void Finish() = 0;
};

class LoopbackScriptedServer {
public:
    using LayerMaker = std::function<std::unique_ptr<LoopbackConnectionLayer>()>;

    class Connection {
    public:
        Connection(int fd, LoopbackConnectionLayer* pLayer, LoopbackScriptedServer& server)
            : m_fd(fd), m_pLayer(pLayer), m_server(server)
        {
        }
        // The request header block (up to and including the blank line), or "" when the client
        // closed or ten seconds passed first.
        std::string ReadRequest()
        {
            while (m_buffer.find("\r\n\r\n") == std::string::npos) {
                if (!Receive())
                    return {};
            }
            const size_t end = m_buffer.find("\r\n\r\n") + 4;
            std::string request = m_buffer.substr(0, end);
            m_buffer.erase(0, end);
            m_server.Record(request);
            return request;
        }
        // The next count bytes after the header block; fewer when the client closed or ten
        // seconds passed first.
        std::string ReadBytes(size_t count)
        {
            while (m_buffer.size() < count && Receive()) {
            }
            const std::string bytes = m_buffer.substr(0, std::min(count, m_buffer.size()));
            m_buffer.erase(0, bytes.size());
            return bytes;
        }
        bool Send(const std::string& bytes) { return m_pLayer ? m_pLayer->Send(bytes) : SendRaw(bytes); }
        // Straight to the socket, past the connection layer.
        bool SendRaw(const std::string& bytes)
        {
            size_t sent = 0;
            while (sent < bytes.size()) {
                const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                sent += static_cast<size_t>(n);
            }
            return true;
        }
        // An abortive close (RST).
        void Reset()
        {
            linger option{1, 0};
            setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
        }
        bool Stopping() const { return m_server.m_stopping; }
        // The accepted socket, for a script that watches the connection itself.
        int Socket() const { return m_fd; }

    private:
        bool Receive()
        {
            pollfd entry{m_fd, POLLIN, 0};
            for (int waited = 0; waited < 10000 && !m_server.m_stopping; waited += 50) {
                if ((m_pLayer && m_pLayer->Buffered()) || poll(&entry, 1, 50) == 1) {
                    char chunk[4096];
                    const long n = m_pLayer ? m_pLayer->Receive(chunk, sizeof chunk) : recv(m_fd, chunk, sizeof chunk, 0);
                    if (n <= 0)
                        return false;
                    m_buffer.append(chunk, static_cast<size_t>(n));
                    return true;
                }
            }
            return false;
        }
        int m_fd;
        LoopbackConnectionLayer* m_pLayer;
        LoopbackScriptedServer& m_server;
        std::string m_buffer;
    };
    // Runs once per connection, with its index (0 for the first).
    using Script = std::function<void(Connection& connection, int index)>;

    // With a layer maker every connection speaks that layer, and URLs are https ones.
    explicit LoopbackScriptedServer(Script script, LayerMaker layerMaker = {})
        : m_script(std::move(script)), m_layerMaker(std::move(layerMaker))
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 16);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackScriptedServer()
    {
        m_stopping = true;
        m_thread.join();
        for (std::thread& connection : m_connections)
            connection.join();
        close(m_listener);
    }
    LoopbackScriptedServer(const LoopbackScriptedServer&) = delete;
    LoopbackScriptedServer& operator=(const LoopbackScriptedServer&) = delete;

    int port() const { return m_port; }
    std::string urlFor(const std::string& path) const
    {
        return (m_layerMaker ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port) + path;
    }
    std::vector<std::string> Requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    int Connections() const { return m_accepted; }
    // Connections whose layer did not open (their scripts never ran).
    int RefusedOpenings() const { return m_refusedOpenings; }

private:
    void Record(const std::string& request)
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }
    void Serve()
    {
        while (!m_stopping) {
            pollfd entry{m_listener, POLLIN, 0};
            if (poll(&entry, 1, 20) != 1)
                continue;
            const int fd = accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            const int index = m_accepted++;
            m_connections.emplace_back([this, fd, index] {
                std::unique_ptr<LoopbackConnectionLayer> pLayer = m_layerMaker ? m_layerMaker() : nullptr;
                if (pLayer && !pLayer->Open(fd)) {
                    ++m_refusedOpenings;
                    close(fd);
                    return;
                }
                Connection connection(fd, pLayer.get(), *this);
                m_script(connection, index);
                if (pLayer)
                    pLayer->Finish();
                close(fd);
            });
        }
    }

    Script m_script;
    LayerMaker m_layerMaker;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_refusedOpenings{0};
    std::thread m_thread;
    std::vector<std::thread> m_connections;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
};
