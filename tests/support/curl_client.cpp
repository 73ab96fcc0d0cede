/*
 * Spawns curl with its standard output on a pipe and turns what it prints into a CurlAnswer. A
 * second thread reads the pipe while the calling thread runs the main run loop, so neither a full
 * pipe nor a server waiting for the main queue can stall the exchange. Once the reader is done,
 * the child is reaped for its exit code and the text is split into status, headers and body.
 */
#include "tests/support/curl_client.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"

extern char** environ;

namespace {
// Reads the child's whole output.
std::string curlClientReadAll(int fd) {
    std::string text;
    char buffer[65536];
    // Ends at end of file or on a read error, keeping what arrived before it.
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// Each head overwrites the one before. For "HTTP/1.1 100 Continue", a blank line and a 200 head,
// the first end is 21, parsing restarts at 25, and 200 stays as the status.
void curlClientParse(const std::string& output, CurlAnswer& answer) {
    std::size_t start = 0;
    for (;;) {
        const auto end = output.find("\r\n\r\n", start);
        if (end == std::string::npos) {
            answer.body = output.substr(start);
            return;
        }
        const std::string head = output.substr(start, end - start);
        // Text after a 100 that is no head is taken whole as the body.
        if (head.rfind("HTTP/", 0) != 0) {
            answer.body = output.substr(start);
            return;
        }
        answer.headers.clear();
        answer.status = std::atoi(head.c_str() + head.find(' ') + 1);
        std::size_t line = head.find("\r\n");
        while (line != std::string::npos) {
            const std::size_t next = head.find("\r\n", line + 2);
            const std::string field = head.substr(line + 2, next == std::string::npos ? std::string::npos : next - line - 2);
            if (const auto colon = field.find(':'); colon != std::string::npos) {
                std::size_t value = colon + 1;
                while (value < field.size() && field[value] == ' ') ++value;
                // A repeated field keeps its last value.
                answer.headers[field.substr(0, colon)] = field.substr(value);
            }
            line = next;
        }
        start = end + 4;
        if (answer.status != 100) {
            answer.body = output.substr(start);
            return;
        }
    }
}
}  // namespace

CurlAnswer runCurl(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"curl", "-s", "-i", "--max-time", "20"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of command, which must not change until the spawn.
    for (auto& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    CurlAnswer answer;
    if (::pipe(pipeFds) != 0) return answer;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "curl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return answer;
    }
    std::string output;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        output = curlClientReadAll(pipeFds[0]);
        done = true;
        // Posted after done is set: the empty block wakes the loop, which would otherwise sleep
        // out its 50 ms.
        DispatchQueue::main()->async([] {});
    });
    // The main thread drains the main queue meanwhile (the server may answer there), sleeping until
    // it gets work or the reader's last block. The loop runs in a mode of its own, so that, as before,
    // no timer of the test's modes fires while curl runs.
    NSRunLoop& loop = NSRunLoop::mainRunLoop();
    while (!done) loop.runOnceInMode("CurlClientWaitMode", NSRunLoop::Clock::now() + std::chrono::milliseconds(50));
    reader.join();
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A curl ended by a signal has no exit code and gives -1.
    answer.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    curlClientParse(output, answer);
    return answer;
}
