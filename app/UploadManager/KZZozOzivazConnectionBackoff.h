#pragma once

// When a step request goes out again after an attempt that got no answer. An attempt that lasted
// long (a time-out, a peer closing mid-body) goes again at once; one that failed quickly (a refused
// connection) waits, 0.25 s at first and twice as long after each further quick failure, up to 30 s,
// so an unreachable receiver is not hammered. Attempts stay unlimited; any answer starts afresh.
class KZZozOzivazConnectionBackoff {
public:
    static constexpr double kQuickFailure = 0.05;
    static constexpr double kFirstDelay = 0.25;
    static constexpr double kLongestDelay = 30;

    // The delay before the next attempt after one that lasted `attemptDuration` seconds.
    double delayAfterConnectionFailure(double attemptDuration) {
        if (attemptDuration >= kQuickFailure) return 0;
        const double delay = nextDelay_;
        nextDelay_ = nextDelay_ * 2 < kLongestDelay ? nextDelay_ * 2 : kLongestDelay;
        return delay;
    }
    // The receiver answered.
    void answerReceived() { nextDelay_ = kFirstDelay; }

private:
    double nextDelay_ = kFirstDelay;
};
