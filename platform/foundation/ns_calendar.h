#pragma once

#include <optional>
#include <string>

#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_time_zone.h"

// The fields of a date in a calendar; unset fields count as the field's start (day 1, hour 0).
struct NSDateComponents {
    int year = 0;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // 1 Sunday ... 7 Saturday; filled by components(), not read by dateFromComponents().
    int weekday = 0;
};

// A calendar ("gregorian", "buddhist", ...) in a time zone.
class NSCalendar {
public:
    NSCalendar(std::string identifier, NSTimeZone timeZone)
        : identifier_(std::move(identifier)), timeZone_(std::move(timeZone)) {}
    // The current locale's calendar in the local time zone.
    static NSCalendar currentCalendar();

    const std::string& calendarIdentifier() const { return identifier_; }
    const NSTimeZone& timeZone() const { return timeZone_; }
    void setTimeZone(NSTimeZone timeZone) { timeZone_ = std::move(timeZone); }

    // The date of the fields in this calendar and zone; fields out of range roll over.
    std::optional<NSDate> dateFromComponents(const NSDateComponents& components) const;
    NSDateComponents components(const NSDate& date) const;
    // The first moment of the date's day.
    NSDate startOfDayForDate(const NSDate& date) const;

private:
    std::string identifier_;
    NSTimeZone timeZone_;
};
