#pragma once

// Another phone of Pat's in the private network: a second real program, started headless on a home of its
// own where Pat is signed in with network sharing on, whose hub announces itself over Avahi as a phone's
// does. The monkey's program finds it and talks to it as to any other phone; the monkey watches that it
// lives, stops it for a while (a stall) and ends and starts it again (it leaves the network and comes back).

#include <sys/types.h>

#include <string>

namespace monkey {

// A video large enough that its download or upload is still running when a person goes on, made once per
// process; empty (with a test failure) when it could not be made.
const std::string& largeVideo();

class HubProgram {
public:
    // Signed in as the user of the e-mail address and GUID, its hub requests signed with the client secret.
    HubProgram(std::string email, std::string guid, std::string clientSecret);
    ~HubProgram();
    HubProgram(const HubProgram&) = delete;
    HubProgram& operator=(const HubProgram&) = delete;

    void start();
    // Ends it with SIGTERM, as a session that logs out does, and waits for its end: false when it did not
    // end cleanly within the limit.
    bool stop();
    // Stops and continues it (SIGSTOP, SIGCONT).
    void pause(bool paused);
    // Empty while it runs (or was stopped on purpose); how it ended when it ended by itself.
    std::string endedByItself();
    std::string logPath() const { return home_ + ".log"; }

private:
    std::string home_;
    pid_t pid_ = -1;
    bool paused_ = false;
    std::string ended_;
};

}  // namespace monkey
