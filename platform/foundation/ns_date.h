/*
 * Wraps a count of seconds as a small value type, with conversions to and from the 2001 reference
 * date done by adding or subtracting a fixed offset.
 */
#pragma once

#include <compare>

// A point in time, kept as seconds since 1 January 1970 UTC.
class NSDate {
public:
    // Seconds between 1970-01-01 and the reference date 2001-01-01 (UTC).
    static constexpr double kReferenceDateOffset = 978307200.0;

    // A default date is the start of 1970, not the current time.
    NSDate() = default;
    static NSDate date();  // now
    static NSDate dateWithTimeIntervalSince1970(double seconds) { return NSDate(seconds); }
    static NSDate dateWithTimeIntervalSinceReferenceDate(double seconds) {
        return NSDate(seconds + kReferenceDateOffset);
    }
    static NSDate dateWithTimeIntervalSinceNow(double seconds);
    static NSDate distantFuture() { return NSDate(64092211200.0); }
    static NSDate distantPast() { return NSDate(-62135769600.0); }

    double timeIntervalSince1970() const { return seconds_; }
    double timeIntervalSinceReferenceDate() const { return seconds_ - kReferenceDateOffset; }
    double timeIntervalSinceNow() const;
    // Positive when this date is the later one.
    double timeIntervalSinceDate(const NSDate& other) const { return seconds_ - other.seconds_; }
    NSDate dateByAddingTimeInterval(double seconds) const { return NSDate(seconds_ + seconds); }

    // Compares the stored doubles exactly, so dates a fraction of a second apart are not equal.
    auto operator<=>(const NSDate&) const = default;

private:
    // Private, so callers must pick a factory that names the starting point of their seconds.
    explicit NSDate(double seconds) : seconds_(seconds) {}
    double seconds_ = 0;
};
