#pragma once

// Another phone of the person's in the private network: a second real program, started headless on a home
// of its own where the person is signed in with network sharing on, whose hub announces itself over Avahi
// as a phone's does. The journey's program finds it and talks to it as to any other phone; a journey may
// stop it for a while (a stall) and end and start it again (it leaves the network and comes back).

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

class JourneyHubProgram {
public:
    // Signed in as the user of the e-mail address and GUID, its hub requests signed with the client secret;
    // its Documents hold copies of the files given (source path, name).
    JourneyHubProgram(std::string email, std::string guid, std::string clientSecret,
                      const std::vector<std::pair<std::string, std::string>>& documents = {});
    ~JourneyHubProgram();
    JourneyHubProgram(const JourneyHubProgram&) = delete;
    JourneyHubProgram& operator=(const JourneyHubProgram&) = delete;

    void start();
    // Ends it with SIGTERM, as a session that logs out does, and waits for its end: false when it did not
    // end cleanly within the limit.
    bool stop();
    // Kills it with SIGKILL, as a phone that drops the program does, and waits for its end.
    void kill();
    // Stops and continues it (SIGSTOP, SIGCONT).
    void pause(bool paused);
    // Empty while it runs (or was stopped on purpose); how it ended when it ended by itself.
    std::string endedByItself();
    // Its process, -1 when it does not run.
    pid_t pid() const { return pid_; }
    const std::string& home() const { return home_; }
    std::string logPath() const { return home_ + ".log"; }

private:
    std::string home_;
    pid_t pid_ = -1;
    bool paused_ = false;
    std::string ended_;
};
