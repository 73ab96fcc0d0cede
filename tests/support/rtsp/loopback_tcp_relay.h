// A TCP relay on 127.0.0.1 in front of a loopback server, pumped by the test's thread: it
// accepts on a port of its own and passes bytes both ways to the server. Stop makes it a
// server that went away for good: the connections are cut and new ones refused.
// Header-only.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace rtsp_test {

class LoopbackTcpRelay {
public:
    explicit LoopbackTcpRelay(uint16_t unTargetPort) : m_unTarget(unTargetPort)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(0);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 8);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_unPort = ntohs(address.sin_port);
        NonBlocking(m_listener);
    }
    ~LoopbackTcpRelay() { Stop(); }
    LoopbackTcpRelay(const LoopbackTcpRelay&) = delete;
    LoopbackTcpRelay& operator=(const LoopbackTcpRelay&) = delete;

    uint16_t Port() const { return m_unPort; }
    // The connections passed on to the server so far.
    uint32_t ConnectionsRelayed() const { return m_ulRelayed; }

    // Takes waiting connections and moves what has arrived on each side to the other.
    void Pump()
    {
        if (m_listener < 0)
            return;
        for (int client; (client = accept(m_listener, nullptr, nullptr)) >= 0;) {
            const int upstream = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in target = Loopback(m_unTarget);
            if (connect(upstream, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
                close(upstream);
                close(client);
                continue;
            }
            NonBlocking(client);
            NonBlocking(upstream);
            m_pairs.push_back({client, upstream});
            ++m_ulRelayed;
        }
        for (Pair& pair : m_pairs) {
            if (!Move(pair.client, pair.upstream) || !Move(pair.upstream, pair.client))
                Cut(pair);
        }
    }

    // Cuts every connection and refuses new ones.
    void Stop()
    {
        for (Pair& pair : m_pairs)
            Cut(pair);
        m_pairs.clear();
        if (m_listener >= 0)
            close(m_listener);
        m_listener = -1;
    }

private:
    struct Pair {
        int client = -1;
        int upstream = -1;
    };

    static sockaddr_in Loopback(uint16_t unPort)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(unPort);
        return address;
    }
    static void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
    // False once either side has closed.
    static bool Move(int from, int to)
    {
        if (from < 0 || to < 0)
            return true;
        char chunk[16384];
        for (;;) {
            const ssize_t got = recv(from, chunk, sizeof chunk, 0);
            if (got == 0)
                return false;
            if (got < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK;
            for (ssize_t sent = 0; sent < got;) {
                const ssize_t put = send(to, chunk + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
                if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    return false;
                sent += put > 0 ? put : 0;
            }
        }
    }
    static void Cut(Pair& pair)
    {
        for (int* pFd : {&pair.client, &pair.upstream}) {
            if (*pFd < 0)
                continue;
            linger hard{1, 0};
            setsockopt(*pFd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            close(*pFd);
            *pFd = -1;
        }
    }

    uint16_t m_unTarget;
    uint16_t m_unPort = 0;
    uint32_t m_ulRelayed = 0;
    int m_listener = -1;
    std::vector<Pair> m_pairs;
};

}  // namespace rtsp_test
