#pragma once

#include <optional>
#include <string>

#include "platform/foundation/ns_date.h"

// A time zone named by its identifier ("GMT", "UTC", "Europe/Berlin", "GMT+0530").
class NSTimeZone {
public:
    // Null when the name is not a known zone.
    static std::optional<NSTimeZone> timeZoneWithName(const std::string& name);
    // The zone of an abbreviation ("GMT", "UTC", "CET", "PST", ...); null when unknown.
    static std::optional<NSTimeZone> timeZoneWithAbbreviation(const std::string& abbreviation);
    // A fixed zone at an offset from GMT.
    static NSTimeZone timeZoneForSecondsFromGMT(long seconds);
    // The machine's zone: TZ when it names a known zone, else the system's.
    static NSTimeZone localTimeZone();

    const std::string& name() const { return name_; }
    long secondsFromGMT() const { return secondsFromGMTForDate(NSDate::date()); }
    long secondsFromGMTForDate(const NSDate& date) const;

    bool operator==(const NSTimeZone& other) const { return name_ == other.name_; }

private:
    explicit NSTimeZone(std::string name) : name_(std::move(name)) {}
    std::string name_;
};
