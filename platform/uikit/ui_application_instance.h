#pragma once

// One program per home. The first program started on a home holds a lock file in it for as long as it runs;
// a later start on the same home hands its arguments (the URLs it was given) to that program through a named
// pipe beside the lock and ends, so that two processes never write one library and a URL opened with the
// program (a sign-in's redirect to the app's own scheme) reaches the one already running.

#include <functional>
#include <string>
#include <vector>

class UIApplicationInstance {
public:
    enum class Claim {
        // This process holds the home's lock now, until it ends.
        Owner,
        // Another process holds it and received the arguments.
        HandedOver,
        // Neither: the message says why.
        Failed,
    };

    // Takes the home's lock, or hands the arguments to the process that holds it. The message says what
    // happened when the claim is not Owner.
    static Claim claimHome(const std::string& home, const std::vector<std::string>& arguments, std::string& message);

    // In the owner: every hand-over that arrives from now on goes to the handler, on the main queue.
    static void receiveHandOvers(std::function<void(const std::vector<std::string>& arguments)> handler);

    // The longest hand-over, all arguments together: what one write to a pipe delivers whole.
    static constexpr std::size_t kMaximumHandOverBytes = 4000;
};
