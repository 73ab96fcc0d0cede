#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_locale.h"
#include "platform/foundation/ns_time_zone.h"

// Formats and parses dates by a date-format pattern ("yyyy-MM-dd'T'HH:mm:ss"). A new formatter uses
// the current locale, its calendar and the local time zone, with an empty format. Every call holds
// the formatter's own lock, so one formatter may be shared across threads.
class NSDateFormatter {
public:
    NSDateFormatter();
    ~NSDateFormatter();
    NSDateFormatter(const NSDateFormatter&) = delete;
    NSDateFormatter& operator=(const NSDateFormatter&) = delete;

    // The pattern the locale's data gives for a template of fields ("MMMM d" gives "d. MMMM" in
    // German); null when none can be derived.
    static std::optional<std::string> dateFormatFromTemplate(const std::string& dateTemplate, const NSLocale& locale);

    std::string dateFormat() const;
    void setDateFormat(const std::string& format);
    NSLocale locale() const;
    void setLocale(const NSLocale& locale);
    NSTimeZone timeZone() const;
    void setTimeZone(const NSTimeZone& timeZone);
    // The calendar identifier ("gregorian"); empty: the locale's own calendar.
    std::string calendarIdentifier() const;
    void setCalendarIdentifier(const std::string& identifier);
    // Empty: the locale's own symbols.
    void setAMSymbol(const std::string& symbol);
    void setPMSymbol(const std::string& symbol);

    std::string stringFromDate(const NSDate& date) const;
    // Null unless the whole text matches the format.
    std::optional<NSDate> dateFromString(const std::string& text) const;

private:
    struct Engine;
    void invalidate();
    Engine& engine() const;

    mutable std::mutex mutex_;
    std::string format_;
    NSLocale locale_;
    NSTimeZone timeZone_;
    std::string calendar_;
    std::string amSymbol_;
    std::string pmSymbol_;
    mutable std::unique_ptr<Engine> engine_;
};
