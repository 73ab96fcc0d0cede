#pragma once

// The runs of a source's or watcher's handler, so that its stop can wait for them. A run enters
// the gate and leaves it; close() lets no later run in and returns once no run is left, except
// runs on the calling thread (a stop from inside the handler, or from code the handler calls),
// which finish after close() returns.

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class DispatchHandlerGate {
public:
    // Runs the block unless the gate is closed; true when it ran.
    template <typename Block>
    bool run(Block&& block) {
        if (!enter()) return false;
        struct Leave {
            DispatchHandlerGate* gate;
            ~Leave() { gate->leave(); }
        } leave{this};
        block();
        return true;
    }
    void close();
    bool isClosed() const;

private:
    bool enter();
    void leave();

    mutable std::mutex mutex_;
    std::condition_variable left_;
    std::vector<std::thread::id> running_;
    bool closed_ = false;
};
