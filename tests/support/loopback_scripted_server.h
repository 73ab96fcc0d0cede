// A scripted HTTP server for tests on 127.0.0.1 and a free port, on raw POSIX sockets so that
// it can play a bad server too: every connection is handed to the test's script on the
// server's thread, which reads the request bytes exactly as they came and answers with any
// bytes, in any pieces, slowly, or not at all, and may close or reset the connection.
// The requests are recorded. Header-only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackScriptedServer {
public:
    class Connection {
    public:
        explicit Connection(int fd, LoopbackScriptedServer& server) : m_fd(fd), m_server(server) {}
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
        bool Send(const std::string& bytes)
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

    private:
        bool Receive()
        {
            pollfd entry{m_fd, POLLIN, 0};
            for (int waited = 0; waited < 10000 && !m_server.m_stopping; waited += 50) {
                if (poll(&entry, 1, 50) == 1) {
                    char chunk[4096];
                    const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
                    if (n <= 0)
                        return false;
                    m_buffer.append(chunk, static_cast<size_t>(n));
                    return true;
                }
            }
            return false;
        }
        int m_fd;
        LoopbackScriptedServer& m_server;
        std::string m_buffer;
    };
    // Runs once per connection, with its index (0 for the first).
    using Script = std::function<void(Connection& connection, int index)>;

    explicit LoopbackScriptedServer(Script script) : m_script(std::move(script))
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
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::vector<std::string> Requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    int Connections() const { return m_accepted; }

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
                Connection connection(fd, *this);
                m_script(connection, index);
                close(fd);
            });
        }
    }

    Script m_script;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
    std::vector<std::thread> m_connections;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
};
