/*
 * Converts between points in time and calendar fields by way of ICU calendars. Each operation
 * fetches this thread's calendar for the identifier and zone, overwrites its state, and reads the
 * result back. ICU counts time in milliseconds and months from 0, while NSDate uses seconds and
 * the components count months from 1, so the conversions happen at this boundary.
 */
#include "platform/foundation/ns_calendar.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>

#include "platform/foundation/ns_locale.h"

namespace {

std::unique_ptr<icu::Calendar> newCalendar(const std::string& identifier, const NSTimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale("en_US_POSIX");
    locale.setKeywordValue("calendar", identifier.c_str(), status);
    // ICU calls do nothing when handed a failed status, so it is reset: if the keyword can't be
    // set, a calendar is still made from the locale as it stands.
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.name())), locale, status));
    if (U_FAILURE(status)) return nullptr;
    // Lenient calendars roll fields over: month 13 becomes January of the next year.
    calendar->setLenient(true);
    return calendar;
}

// Making a calendar costs far more than using one: each thread keeps those it made, by calendar and
// zone, and every use sets the fields it reads.
icu::Calendar* makeCalendar(const std::string& identifier, const NSTimeZone& zone) {
    // Being per thread, the map and its mutable calendars need no lock.
    thread_local std::map<std::string, std::unique_ptr<icu::Calendar>> calendars;
    const std::string key = identifier + '\n' + zone.name();
    auto found = calendars.find(key);
    if (found != calendars.end()) return found->second.get();
    auto calendar = newCalendar(identifier, zone);
    if (!calendar) return nullptr;
    // Emptying the map frees every calendar in it, so a returned pointer is good only until this
    // thread's next makeCalendar call.
    if (calendars.size() >= 64) calendars.clear();
    return calendars.emplace(key, std::move(calendar)).first->second.get();
}

}  // namespace

NSCalendar NSCalendar::currentCalendar() {
    return NSCalendar(NSLocale::currentLocale().calendarIdentifier(), NSTimeZone::localTimeZone());
}

std::optional<NSDate> NSCalendar::dateFromComponents(const NSDateComponents& c) const {
    auto* calendar = makeCalendar(identifier_, timeZone_);
    if (!calendar) return std::nullopt;
    // Clears what the last use left behind, such as milliseconds, which the set call below does
    // not touch.
    calendar->clear();
    calendar->set(c.year, c.month - 1, c.day, c.hour, c.minute, c.second);
    UErrorCode status = U_ZERO_ERROR;
    UDate millis = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return NSDate::dateWithTimeIntervalSince1970(millis / 1000.0);
}

NSDateComponents NSCalendar::components(const NSDate& date) const {
    NSDateComponents c;
    auto* calendar = makeCalendar(identifier_, timeZone_);
    // Without a calendar the caller gets the default fields, with weekday 0, which is no valid
    // day.
    if (!calendar) return c;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(date.timeIntervalSince1970() * 1000.0, status);
    c.year = calendar->get(UCAL_YEAR, status);
    c.month = calendar->get(UCAL_MONTH, status) + 1;
    c.day = calendar->get(UCAL_DATE, status);
    c.hour = calendar->get(UCAL_HOUR_OF_DAY, status);
    c.minute = calendar->get(UCAL_MINUTE, status);
    c.second = calendar->get(UCAL_SECOND, status);
    c.weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
    return c;
}

NSDate NSCalendar::startOfDayForDate(const NSDate& date) const {
    auto* calendar = makeCalendar(identifier_, timeZone_);
    if (!calendar) return date;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(date.timeIntervalSince1970() * 1000.0, status);
    // The date fields stay as setTime computed them; only the time of day is zeroed, in the
    // calendar's zone, and getTime then works out the new moment.
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    UDate millis = calendar->getTime(status);
    if (U_FAILURE(status)) return date;
    return NSDate::dateWithTimeIntervalSince1970(millis / 1000.0);
}
