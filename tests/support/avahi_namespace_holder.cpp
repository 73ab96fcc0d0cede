/*
 * Starts a shell in fresh network, mount and process namespaces and follows what it prints through
 * a pipe. The constructor spawns it and blocks until the line "ready", the end of the output or a
 * time limit; a failure is kept in error_, not thrown. Later, waitUntilQuiet drains the same pipe
 * through readOutput and takeLine, which keep the set of services now announced. The control pipe
 * carries no data: its closing is the signal to end.
 */
#include "tests/support/avahi_namespace_holder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

extern char** environ;

namespace {

// Run by `sh -c` as the first process of the namespace's own process namespace, so that everything it
// starts ends with it: $1 is "daemons" or "links", $2 the daemon's configuration. It prints "ready" once
// the links are up and the daemon is on the bus, then the witness's reports, and ends when its input does
// (the executable has ended).
const char* const kAvahiHolderScript = R"script(set -e
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /run/dbus /run/avahi-daemon /run/mirovo-avahi
ip link set lo up
ip link add mv0 type veth peer name mv1
ip addr add 10.78.0.1/24 dev mv0
ip addr add 10.78.0.2/24 dev mv1
ip link set mv0 multicast on
ip link set mv1 multicast on
ip link set mv0 up
ip link set mv1 up
if [ "$1" = daemons ]; then
  log=/run/mirovo-avahi/daemons.log
  printf '%s' "$2" >/run/mirovo-avahi/avahi-daemon.conf
  mkfifo /run/mirovo-avahi/bus-address
  dbus-daemon --system --nofork --nopidfile --print-address=3 3>/run/mirovo-avahi/bus-address </dev/null >>$log 2>&1 &
  # The bus prints its address once it listens.
  read -r address </run/mirovo-avahi/bus-address || true
  [ -n "$address" ] || { echo "dbus-daemon did not start: $(cat $log)"; exit 1; }
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket
  avahi-daemon --no-chroot --no-rlimits --no-proc-title -f /run/mirovo-avahi/avahi-daemon.conf </dev/null >>$log 2>&1 &
  gdbus wait --system --timeout 30 org.freedesktop.Avahi >>$log 2>&1 || { echo "avahi-daemon did not start: $(cat $log)"; exit 1; }
  # The witness: every service on the links as it comes and goes.
  stdbuf -oL avahi-browse --all --parsable --no-db-lookup </dev/null 2>>$log &
fi
echo ready
read -r _ || true
)script";

// Only the namespace's own links; nothing but what the tests publish.
const char* const kAvahiHolderConfiguration =
    "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=mv0,mv1\nratelimit-interval-usec=0\nenable-dbus=yes\n"
    "[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n";

const auto kAvahiHolderStartLimit = std::chrono::seconds(30);

}  // namespace

// Each kind has a static of its own, so asking for one does not start the other. A holder that
// failed to start is not tried again: later calls get the same object with its error_ set.
AvahiNamespaceHolder& AvahiNamespaceHolder::of(AvahiNamespace::Daemons daemons) {
    if (daemons == AvahiNamespace::Daemons::BusAndAvahi) {
        static AvahiNamespaceHolder withDaemons(daemons);
        return withDaemons;
    }
    static AvahiNamespaceHolder linksOnly(daemons);
    return linksOnly;
}

AvahiNamespaceHolder::AvahiNamespaceHolder(AvahiNamespace::Daemons daemons) {
    int control[2];
    int output[2];
    // Close-on-exec keeps the parent's ends out of the holder, while the copies made on 0, 1 and 2
    // survive the exec. If the holder inherited the write end of control, its read would never see
    // the end of input.
    if (pipe2(control, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        error_ = "no pipes for the namespace's holder";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, control[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    // The holder ends with the executable's main thread, however it ends, and its process namespace with it.
    std::vector<std::string> arguments = {"setpriv", "--pdeathsig", "KILL", "unshare", "--net", "--mount", "--pid", "--fork",
                                          "--kill-child", "sh", "-c",
                                          kAvahiHolderScript, "mirovo-avahi-namespace",
                                          daemons == AvahiNamespace::Daemons::BusAndAvahi ? "daemons" : "links",
                                          kAvahiHolderConfiguration};
    // The pointers lead into the strings of arguments, which must stay unchanged until the spawn
    // returns. After the script, sh takes the next word as $0, so the kind is $1 and the
    // configuration $2.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, "setpriv", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(control[0]);
    // While this process held a write end, readOutput would never see the end of the output when
    // the holder ends.
    close(output[1]);
    control_ = control[1];
    output_ = output[0];
    fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);
    if (spawned != 0) {
        // Keeps the destructor from waiting for a process that was never started.
        pid_ = -1;
        error_ = "cannot start setpriv";
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kAvahiHolderStartLimit;
    for (;;) {
        if (!readOutput()) {
            error_ = "the private namespace could not be made: " + messages_;
            return;
        }
        if (ready_) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            error_ = "the private namespace was not ready in time: " + messages_;
            return;
        }
        pollfd wait = {output_, POLLIN, 0};
        poll(&wait, 1, static_cast<int>(left.count()));
    }
}

std::string AvahiNamespaceHolder::quoted(const std::string& text) {
    std::string word = "'";
    // A quote inside single quotes has to close them, add an escaped quote and open them again:
    // it's becomes 'it'\''s'.
    for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

AvahiNamespaceHolder::~AvahiNamespaceHolder() {
    // The holder's input ends: it stops what it started, then itself.
    if (control_ >= 0) close(control_);
    // Must follow the close above: until its input ends, the shell sits in read and this wait
    // would not return.
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    if (output_ >= 0) close(output_);
}

// setpriv replaces itself with unshare, so pid_ is the unshare process, whose network and mount
// namespaces are the ones to enter. The trailing space lets the caller append the command
// directly.
std::string AvahiNamespaceHolder::enter() const {
    return "nsenter --target " + std::to_string(pid_) + " --net --mount --wd=" +
           quoted(std::filesystem::current_path().string()) +
           " env DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket ";
}

bool AvahiNamespaceHolder::waitUntilQuiet(std::chrono::milliseconds timeout, std::string* left) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Reading comes before the test of the set, so lines already in the pipe count even with a
        // timeout of zero. The links-only kind runs no witness, so its set stays empty.
        const bool standing = readOutput();
        if (announced_.empty()) return true;
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!standing || remaining.count() <= 0) break;
        pollfd wait = {output_, POLLIN, 0};
        poll(&wait, 1, static_cast<int>(remaining.count()));
    }
    left->clear();
    for (const std::string& service : announced_) *left += (left->empty() ? "" : ", ") + service;
    if (!error_.empty()) *left += " (" + error_ + ")";
    return false;
}

bool AvahiNamespaceHolder::readOutput() {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(output_, buffer, sizeof buffer);
        if (got > 0) {
            partial_.append(buffer, static_cast<std::size_t>(got));
            std::size_t end;
            // A line cut off by the end of a read stays in partial_: after "rea" and then "dy\n",
            // takeLine gets "ready" once.
            while ((end = partial_.find('\n')) != std::string::npos) {
                takeLine(partial_.substr(0, end));
                partial_.erase(0, end + 1);
            }
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return true;
        if (error_.empty()) error_ = "the private namespace has ended: " + messages_;
        return false;
    }
}

// "+;link;protocol;name;type;domain" when a service comes, "-;..." when it goes.
void AvahiNamespaceHolder::takeLine(const std::string& line) {
    if (line == "ready") {
        ready_ = true;
    } else if (line.rfind("+;", 0) == 0) {
        // The text after the sign is the key, so "+;mv0;IPv4;cam;_x._tcp;local" is undone by the
        // same line with "-;". The link is part of it: a service seen on mv0 and mv1 counts twice
        // and must go from both.
        announced_.insert(line.substr(2));
    } else if (line.rfind("-;", 0) == 0) {
        announced_.erase(line.substr(2));
    } else {
        messages_ += line + "\n";
    }
}
