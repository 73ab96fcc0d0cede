#include "tests/support/rtsp/rtsp_server_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/process_temporary_paths.h"

extern char** environ;

namespace rtsp_test {

RTSPServerProcess::RTSPServerProcess(const std::string& executable, std::string* pWhy)
{
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
        if (pWhy)
            *pWhy = "no pipes";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    // The child's fixtures go into a folder of this process, which removes it at exit: a killed
    // child removes nothing.
    std::string tempDir = "TEST_TMPDIR=" + processTemporaryFolder("rtsp-server-process").string() + "/";
    std::vector<char*> environment;
    for (char** pEntry = environ; *pEntry; ++pEntry)
        if (std::string(*pEntry).rfind("TEST_TMPDIR=", 0) != 0)
            environment.push_back(*pEntry);
    environment.push_back(tempDir.data());
    environment.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, executable.c_str(), &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    m_input = toChild[1];
    if (spawned != 0) {
        m_pid = -1;
        close(fromChild[0]);
        if (pWhy)
            *pWhy = "could not start " + executable;
        return;
    }
    // The first line is the port, or 0 and the reason.
    FILE* output = fdopen(fromChild[0], "r");
    char line[512] = {};
    const bool bRead = output && std::fgets(line, sizeof line, output) != nullptr;
    if (output)
        std::fclose(output);
    const unsigned long port = bRead ? std::strtoul(line, nullptr, 10) : 0;
    if (port == 0 || port > 65535) {
        if (pWhy)
            *pWhy = bRead ? std::string(line) : "the server process ended before it served";
        Kill();
        return;
    }
    m_unPort = static_cast<uint16_t>(port);
}

RTSPServerProcess::~RTSPServerProcess()
{
    Kill();
    if (m_input >= 0)
        close(m_input);
}

std::string RTSPServerProcess::URL(const std::string& path) const
{
    return "rtsp://127.0.0.1:" + std::to_string(m_unPort) + path;
}

void RTSPServerProcess::Freeze()
{
    if (m_pid > 0)
        kill(m_pid, SIGSTOP);
}

void RTSPServerProcess::Kill()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

} // namespace rtsp_test
