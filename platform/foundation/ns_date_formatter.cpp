/*
 * Formats and parses dates with an ICU formatter that is built on demand from the stored settings.
 * Setters store a value and discard the built engine; the next stringFromDate or dateFromString
 * builds it again, so several settings can be changed in a row at the cost of one rebuild. The
 * public instance methods take the mutex, while engine() and invalidate() rely on their caller
 * holding it.
 */
#include "platform/foundation/ns_date_formatter.h"

#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

// Defined here so that the header needs no ICU types. A null format means the settings could not
// be turned into a formatter.
struct NSDateFormatter::Engine {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

namespace {

// An empty calendar leaves the choice to the locale identifier.
icu::Locale icuLocale(const std::string& identifier, const std::string& calendar) {
    icu::Locale locale(identifier.c_str());
    if (!calendar.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        locale.setKeywordValue("calendar", calendar.c_str(), status);
    }
    return locale;
}

}  // namespace

NSDateFormatter::NSDateFormatter() : locale_(NSLocale::currentLocale()), timeZone_(NSTimeZone::localTimeZone()) {}

// Must stand where Engine is complete, since unique_ptr needs the full type to delete it.
NSDateFormatter::~NSDateFormatter() = default;

std::optional<std::string> NSDateFormatter::dateFormatFromTemplate(const std::string& dateTemplate,
                                                                   const NSLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(locale.localeIdentifier().c_str()), status));
    // ICU reports failure through the status, which has to be checked before the generator is
    // used.
    if (U_FAILURE(status) || !generator) return std::nullopt;
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(dateTemplate), status);
    if (U_FAILURE(status) || pattern.isEmpty()) return std::nullopt;
    std::string result;
    pattern.toUTF8String(result);
    return result;
}

std::string NSDateFormatter::dateFormat() const {
    std::lock_guard lock(mutex_);
    return format_;
}

void NSDateFormatter::setDateFormat(const std::string& format) {
    std::lock_guard lock(mutex_);
    format_ = format;
    invalidate();
}

NSLocale NSDateFormatter::locale() const {
    std::lock_guard lock(mutex_);
    return locale_;
}

void NSDateFormatter::setLocale(const NSLocale& locale) {
    std::lock_guard lock(mutex_);
    locale_ = locale;
    invalidate();
}

NSTimeZone NSDateFormatter::timeZone() const {
    std::lock_guard lock(mutex_);
    return timeZone_;
}

void NSDateFormatter::setTimeZone(const NSTimeZone& timeZone) {
    std::lock_guard lock(mutex_);
    timeZone_ = timeZone;
    invalidate();
}

std::string NSDateFormatter::calendarIdentifier() const {
    std::lock_guard lock(mutex_);
    return calendar_;
}

void NSDateFormatter::setCalendarIdentifier(const std::string& identifier) {
    std::lock_guard lock(mutex_);
    calendar_ = identifier;
    invalidate();
}

void NSDateFormatter::setAMSymbol(const std::string& symbol) {
    std::lock_guard lock(mutex_);
    amSymbol_ = symbol;
    invalidate();
}

void NSDateFormatter::setPMSymbol(const std::string& symbol) {
    std::lock_guard lock(mutex_);
    pmSymbol_ = symbol;
    invalidate();
}

// Call with mutex_ held. The mutex is not recursive, so locking here would block the setters that
// call this.
void NSDateFormatter::invalidate() {
    engine_.reset();
}

NSDateFormatter::Engine& NSDateFormatter::engine() const {
    if (engine_) return *engine_;
    // Stored before the pattern is tried, so a failure is remembered as an engine without a format
    // and not retried until a setter discards it.
    engine_ = std::make_unique<Engine>();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icuLocale(locale_.localeIdentifier(), calendar_);
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(format_), locale, status);
    if (U_FAILURE(status)) return *engine_;
    // The format takes ownership of the new time zone object.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone_.name())));
    // Strict parsing refuses impossible dates such as 30 February instead of rolling them into
    // March.
    format->setLenient(false);
    if (!amSymbol_.empty() || !pmSymbol_.empty()) {
        // Works on a copy because the format exposes its own symbols only as const.
        auto symbols = std::make_unique<icu::DateFormatSymbols>(*format->getDateFormatSymbols());
        int32_t count = 0;
        const icu::UnicodeString* current = symbols->getAmPmStrings(count);
        // Starts from the locale's pair, so setting just one symbol keeps the other; the English
        // texts serve only when the locale has none.
        icu::UnicodeString strings[2] = {count > 0 ? current[0] : icu::UnicodeString("AM"),
                                         count > 1 ? current[1] : icu::UnicodeString("PM")};
        if (!amSymbol_.empty()) strings[0] = icu::UnicodeString::fromUTF8(amSymbol_);
        if (!pmSymbol_.empty()) strings[1] = icu::UnicodeString::fromUTF8(pmSymbol_);
        symbols->setAmPmStrings(strings, 2);
        // Ownership passes to the format, hence the release.
        format->adoptDateFormatSymbols(symbols.release());
    }
    engine_->format = std::move(format);
    return *engine_;
}

std::string NSDateFormatter::stringFromDate(const NSDate& date) const {
    std::lock_guard lock(mutex_);
    Engine& e = engine();
    if (!e.format) return "";
    icu::UnicodeString text;
    // ICU takes milliseconds since 1970, so the seconds are scaled up here and back down after
    // parsing.
    e.format->format(date.timeIntervalSince1970() * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

std::optional<NSDate> NSDateFormatter::dateFromString(const std::string& text) const {
    std::lock_guard lock(mutex_);
    Engine& e = engine();
    if (!e.format || text.empty()) return std::nullopt;
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition position(0);
    UDate millis = e.format->parse(input, position);
    // ICU is content with a matching prefix: with "yyyy-MM-dd", the text "2024-05-01x" stops at
    // index 10 of 11. Comparing the index with the length turns such leftovers into a failure; an
    // error index of -1 means no error.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return NSDate::dateWithTimeIntervalSince1970(millis / 1000.0);
}
