/*
 * Reads the system clock for the current time; each call reads it anew, so intervals from now
 * change between calls.
 */
#include "platform/foundation/ns_date.h"

#include <chrono>

NSDate NSDate::date() {
    using namespace std::chrono;
    return NSDate(duration<double>(system_clock::now().time_since_epoch()).count());
}

NSDate NSDate::dateWithTimeIntervalSinceNow(double seconds) {
    return date().dateByAddingTimeInterval(seconds);
}

double NSDate::timeIntervalSinceNow() const {
    return seconds_ - date().seconds_;
}
