#pragma once

// The private network namespace of a test executable, held by a shell that sets up its links (and, for
// the daemons' kind, its bus and avahi-daemon) and then waits for the executable to end. The daemons' kind
// also runs avahi-browse over every service type for the executable's life, so that the harness knows at
// each test's end what is still announced. Everything in the namespace ends with the executable, however
// it ends.

#include <sys/types.h>

#include <chrono>
#include <set>
#include <string>

#include "tests/support/avahi_namespace.h"

class AvahiNamespaceHolder {
public:
    // The executable's namespace of this kind, made on first use.
    static AvahiNamespaceHolder& of(AvahiNamespace::Daemons daemons);
    ~AvahiNamespaceHolder();
    AvahiNamespaceHolder(const AvahiNamespaceHolder&) = delete;
    AvahiNamespaceHolder& operator=(const AvahiNamespaceHolder&) = delete;

    // The text as one word of a shell command line.
    static std::string quoted(const std::string& text);
    // Why the namespace could not be made or has ended; empty while it stands.
    const std::string& error() const { return error_; }
    // The start of a shell command line that runs the rest of it inside the namespace, in the current
    // folder, with the namespace's own system bus.
    std::string enter() const;
    // Waits until no service is announced on the links; false, with what is left, once the time is out.
    bool waitUntilQuiet(std::chrono::milliseconds timeout, std::string* left);

private:
    explicit AvahiNamespaceHolder(AvahiNamespace::Daemons daemons);
    // Reads what the holder has written so far; whether it is still there.
    bool readOutput();
    void takeLine(const std::string& line);

    pid_t pid_ = -1;
    int control_ = -1;
    int output_ = -1;
    bool ready_ = false;
    std::string error_;
    std::string messages_;
    std::string partial_;
    std::set<std::string> announced_;
};
