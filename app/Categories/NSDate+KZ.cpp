#include "app/Categories/NSDate+KZ.h"

#include <cctype>
#include <mutex>

#include "app/Categories/NSDateFormatter+KZ.h"
#include "platform/foundation/ns_calendar.h"

namespace {

// The leading digits of a part of the text as a number; 0 when the part is missing.
int numberAt(const std::string& text, std::size_t position, std::size_t length) {
    int value = 0;
    for (std::size_t i = position; i < position + length && i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) break;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<std::string> RFC1123StringFromDate(const std::optional<NSDate>& date) {
    if (!date) return std::nullopt;
    return RFC1123DateFormatter()->stringFromDate(*date);
}

std::optional<NSDate> dateFromRFC1123String(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return RFC1123DateFormatter()->dateFromString(*text);
}

std::string dateAsString(const NSDate& date, const std::string& format, const std::string& amSymbol,
                         const std::string& pmSymbol) {
    static std::mutex mutex;
    static NSDateFormatter formatter;
    // Held from the first setter to the formatting, as another thread could otherwise change the
    // symbols or format of the one static formatter in between.
    std::lock_guard lock(mutex);
    formatter.setAMSymbol(amSymbol);
    formatter.setPMSymbol(pmSymbol);
    formatter.setDateFormat(format);
    return formatter.stringFromDate(date);
}

std::string dateAsString(const NSDate& date, const std::string& format) {
    return dateAsString(date, format, "AM", "PM");
}

std::string UTCISO8601String(const NSDate& date) {
    NSDateFormatter formatter;
    formatter.setTimeZone(*NSTimeZone::timeZoneWithName("UTC"));
    // Locale and calendar are fixed because the user's own could bring other digits or another
    // year count.
    formatter.setLocale(NSLocale("en_US_POSIX"));
    formatter.setCalendarIdentifier("gregorian");
    formatter.setDateFormat("yyyy-MM-dd'T'HH:mm:ss'Z'");
    return formatter.stringFromDate(date);
}

std::optional<NSDate> dateFromISO8601String(const std::string& text) {
    const std::size_t n = text.size();
    NSDateComponents components;
    components.month = 0;
    components.day = 0;
    bool hasTime = false;
    // The index where a zone sign or letter is looked for. It moves on as parts are recognised: 16
    // after the minutes, 19 after the seconds, further after a fraction.
    std::size_t designator = 2;
    if (n >= 10) {
        components.year = numberAt(text, 0, 4);
        components.month = numberAt(text, 5, 2);
        components.day = numberAt(text, 8, 2);
        // Lies past the end of a ten-character text, so a plain date reaches the local-offset
        // branch below.
        designator = 12;
        if (n >= 16 && text[10] == 'T') {
            hasTime = true;
            components.hour = numberAt(text, 11, 2);
            components.minute = numberAt(text, 14, 2);
            designator = 16;
            if (n >= 19 && text[16] == ':') {
                components.second = numberAt(text, 17, 2);
                designator = 19;
                if (designator < n && text[designator] == '.') {
                    // The fraction is skipped and not kept: ".789" leaves whole seconds.
                    ++designator;
                    while (designator < n && std::isdigit(static_cast<unsigned char>(text[designator]))) ++designator;
                }
            }
        }
    }
    long offset = 0;
    if (designator < n) {
        char sign = text[designator];
        std::size_t position = designator + 1;
        if (sign == '+' || sign == '-') {
            int hours = 0, minutes = 0;
            // position is at most n here, so the unsigned subtraction cannot wrap. "-05:30" gives
            // 5 * 3600 + 30 * 60 = 19800, then -19800; a part with fewer than two characters left
            // counts as 0.
            if (n - position >= 2) {
                hours = numberAt(text, position, 2);
                position += 2;
            }
            if (position < n && text[position] == ':') ++position;
            if (position < n && n - position >= 2) minutes = numberAt(text, position, 2);
            offset = hours * 3600L + minutes * 60L;
            if (sign == '-') offset = -offset;
        }
    } else if (!hasTime) {
        long local = NSTimeZone::localTimeZone().secondsFromGMT();
        // The calendar below runs at offset 0, so local midnight is written as minus the local
        // offset. At +5:30, 19800 seconds, the hour is -5 and the minute -30, which the calendar
        // carries back to 18:30 on the day before.
        components.hour = static_cast<int>(-(local / 3600));
        components.minute = static_cast<int>(-(local % 3600 / 60));
    }
    NSCalendar gregorian("gregorian", NSTimeZone::timeZoneForSecondsFromGMT(offset));
    return gregorian.dateFromComponents(components);
}

NSDate midnight(const NSDate& date) {
    return NSCalendar::currentCalendar().startOfDayForDate(date);
}
