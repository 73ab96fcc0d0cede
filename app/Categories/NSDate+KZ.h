#pragma once

#include <optional>
#include <string>

#include "platform/foundation/ns_date.h"

// HTTP dates through the shared RFC 1123 formatter; null for a missing date or a text that does
// not parse.
std::optional<std::string> RFC1123StringFromDate(const std::optional<NSDate>& date);
std::optional<NSDate> dateFromRFC1123String(const std::optional<std::string>& text);

// The date in a format through one shared formatter, with the given AM and PM symbols.
std::string dateAsString(const NSDate& date, const std::string& format, const std::string& amSymbol,
                         const std::string& pmSymbol);
std::string dateAsString(const NSDate& date, const std::string& format);  // "AM" and "PM"

// "yyyy-MM-dd'T'HH:mm:ss'Z'" in UTC, Gregorian years, ASCII digits.
std::string UTCISO8601String(const NSDate& date);
// Reads "yyyy-MM-dd", "yyyy-MM-ddTHH:mm", "yyyy-MM-ddTHH:mm:ss" and "...ss.fff", each optionally
// followed by "Z", "U" or an offset "+hh", "+hhmm", "+hh:mm" (or "-"). A time without designator
// counts as UTC; a date alone is midnight at the machine's current offset from GMT.
std::optional<NSDate> dateFromISO8601String(const std::string& text);

// The start of the date's day in the current calendar and time zone.
NSDate midnight(const NSDate& date);
