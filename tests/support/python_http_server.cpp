/*
 * The constructor forks a child that becomes Python's server and learns its port from the banner
 * sent through a pipe, while the child's request log goes to a file. Counting requests reads that
 * file afresh each time, and the destructor stops the child before it deletes the file. URLs and
 * log lookups use the same escaping, so a name asked for through its URL is found in the log.
 */
#include "tests/support/python_http_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/process_temporary_paths.h"

namespace {

std::string Escaped(const std::string& name)
{
    std::string out;
    for (const unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '/') {
            out += char(c);
        } else {
            // Percent sign, two hex digits and the terminator: a space becomes "%20".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

PythonHTTPServer::PythonHTTPServer(const std::string& folder)
{
    // Named before the fork, since the name holds the caller's pid and both processes must use the
    // same file.
    logPath_ = processTemporaryPath("python-http-server", ".log").string();
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return;
    pid_ = ::fork();
    if (pid_ == 0) {
        // The banner with the port goes to the pipe, the request log to the log file.
        ::close(pipeEnds[0]);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        const int log = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0)
            ::dup2(log, STDERR_FILENO);
        ::execlp("python3", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                 folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
    std::string banner;
    // The 10 s limit applies to each byte. If python3 cannot be run, the pipe closes, read returns
    // 0 and the port stays 0.
    pollfd p{pipeEnds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 10000) == 1 && ::read(pipeEnds[0], &c, 1) == 1 && c != '\n')
        banner += c;
    ::close(pipeEnds[0]);
    const size_t at = banner.find(" port ");
    if (at != std::string::npos)
        port_ = std::atoi(banner.c_str() + at + 6);
}

PythonHTTPServer::~PythonHTTPServer()
{
    // Still -1 when the pipe or fork failed; kill with -1 would signal every process it may.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    std::remove(logPath_.c_str());
}

std::string PythonHTTPServer::urlFor(const std::string& name) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + Escaped(name);
}

int PythonHTTPServer::requestsFor(const std::string& path) const
{
    // Lines such as: 127.0.0.1 - - [29/Dec/2026 21:00:00] "GET /a%20b.kd HTTP/1.1" 200 -
    std::ifstream log(logPath_);
    // The space before and " HTTP/" after keep "/a" from matching "/a/b". The path needs its
    // leading slash here, while urlFor adds one.
    const std::string wanted = " " + Escaped(path) + " HTTP/";
    int count = 0;
    for (std::string line; std::getline(log, line);)
        count += line.find(wanted) != std::string::npos;
    return count;
}
