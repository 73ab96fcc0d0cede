#include "app/AssetLibrary/KZImporterClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>

#include "platform/foundation/ns_run_loop.h"

namespace {

class KZSystemImporterClock : public KZImporterClock {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
    std::int64_t monotonicMilliseconds() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void dispatchAfter(double delaySecs, DispatchQueuePtr queue, std::function<void()> block) override {
        if (!queue) return;
        const double delay = std::isfinite(delaySecs) ? std::max(delaySecs, 0.0) : 0.0;
        queue->after(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(delay)),
                     std::move(block));
    }
};

// Set by the block when it has run, so advance() can wait for it.
struct Completion {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

}  // namespace

std::shared_ptr<KZImporterClock> KZImporterClock::systemClock() {
    static const auto clock = std::make_shared<KZSystemImporterClock>();
    return clock;
}

KZSteppedImporterClock::KZSteppedImporterClock(double startSecs) : now_(startSecs) {}

double KZSteppedImporterClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::int64_t KZSteppedImporterClock::monotonicMilliseconds() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(std::llround(now_ * 1000.0));
}

void KZSteppedImporterClock::dispatchAfter(double delaySecs, DispatchQueuePtr queue, std::function<void()> block) {
    if (!queue) return;
    const double delay = std::isfinite(delaySecs) ? std::max(delaySecs, 0.0) : 0.0;
    std::lock_guard lock(mutex_);
    pending_.push_back({now_ + delay, nextOrder_++, std::move(queue), std::move(block)});
}

void KZSteppedImporterClock::advance(double seconds) {
    double end;
    double wait;
    {
        std::lock_guard lock(mutex_);
        end = now_ + std::max(seconds, 0.0);
        wait = blockWaitSecs_;
    }
    for (;;) {
        Pending next;
        {
            std::lock_guard lock(mutex_);
            auto earliest = std::min_element(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
                return a.due < b.due || (a.due == b.due && a.order < b.order);
            });
            if (earliest == pending_.end() || earliest->due > end) {
                now_ = end;
                return;
            }
            next = std::move(*earliest);
            pending_.erase(earliest);
            now_ = std::max(now_, next.due);
        }
        auto completion = std::make_shared<Completion>();
        next.queue->async([block = std::move(next.block), completion] {
            block();
            std::lock_guard lock(completion->mutex);
            completion->finished = true;
            completion->done.notify_all();
        });
        const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(wait));
        if (DispatchQueue::isMainThread()) {
            // The block may wait for the main queue (library answers arrive there): keep it running.
            runMainRunLoopUntil(
                [&] {
                    std::lock_guard lock(completion->mutex);
                    return completion->finished;
                },
                timeout);
        } else {
            std::unique_lock lock(completion->mutex);
            completion->done.wait_for(lock, timeout, [&] { return completion->finished; });
        }
    }
}

std::size_t KZSteppedImporterClock::pendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

double KZSteppedImporterClock::nextDueTime() const {
    std::lock_guard lock(mutex_);
    double earliest = -1;
    for (const auto& entry : pending_)
        if (earliest < 0 || entry.due < earliest) earliest = entry.due;
    return earliest;
}

void KZSteppedImporterClock::setBlockWaitSecs(double seconds) {
    std::lock_guard lock(mutex_);
    blockWaitSecs_ = seconds;
}
