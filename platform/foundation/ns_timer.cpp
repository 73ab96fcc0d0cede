#include "platform/foundation/ns_timer.h"

#include "platform/foundation/ns_run_loop.h"

namespace {
std::chrono::steady_clock::duration toDuration(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}
}  // namespace

NSTimer::NSTimer(double seconds, bool repeats, Block block)
    : interval_(seconds > 0.0001 ? seconds : 0.0001),
      repeats_(repeats),
      block_(std::move(block)),
      fireDate_(NSRunLoop::now() + toDuration(interval_)) {}

std::shared_ptr<NSTimer> NSTimer::timerWithTimeInterval(double seconds, bool repeats, Block block) {
    return std::make_shared<NSTimer>(seconds, repeats, std::move(block));
}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double seconds, bool repeats, Block block) {
    auto timer = timerWithTimeInterval(seconds, repeats, std::move(block));
    NSRunLoop::currentRunLoop().addTimer(timer);
    return timer;
}

void NSTimer::invalidate() {
    valid_ = false;
    block_ = nullptr;
}

bool NSTimer::isValid() const {
    return valid_;
}

void NSTimer::fire() {
    if (!valid_) return;
    auto keep = std::static_pointer_cast<NSTimer>(shared_from_this());
    Block block = block_;
    if (!repeats_) invalidate();
    if (block) block(*this);
}
