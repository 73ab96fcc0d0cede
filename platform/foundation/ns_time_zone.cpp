#include "platform/foundation/ns_time_zone.h"

#include <unicode/timezone.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

std::unique_ptr<icu::TimeZone> makeZone(const std::string& name) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
    if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;
    return zone;
}

const std::map<std::string, std::string>& abbreviations() {
    static const std::map<std::string, std::string> table = {
        {"GMT", "GMT"},
        {"UTC", "UTC"},
        {"BST", "Europe/London"},
        {"CET", "Europe/Paris"},
        {"CEST", "Europe/Paris"},
        {"EET", "Europe/Istanbul"},
        {"EEST", "Europe/Istanbul"},
        {"MSK", "Europe/Moscow"},
        {"IST", "Asia/Kolkata"},
        {"JST", "Asia/Tokyo"},
        {"EST", "America/New_York"},
        {"EDT", "America/New_York"},
        {"CST", "America/Chicago"},
        {"CDT", "America/Chicago"},
        {"MST", "America/Denver"},
        {"MDT", "America/Denver"},
        {"PST", "America/Los_Angeles"},
        {"PDT", "America/Los_Angeles"},
    };
    return table;
}

}  // namespace

std::optional<NSTimeZone> NSTimeZone::timeZoneWithName(const std::string& name) {
    if (name.empty() || !makeZone(name)) return std::nullopt;
    return NSTimeZone(name);
}

std::optional<NSTimeZone> NSTimeZone::timeZoneWithAbbreviation(const std::string& abbreviation) {
    auto found = abbreviations().find(abbreviation);
    if (found == abbreviations().end()) return std::nullopt;
    return NSTimeZone(found->second);
}

NSTimeZone NSTimeZone::timeZoneForSecondsFromGMT(long seconds) {
    if (seconds == 0) return NSTimeZone("GMT");
    long magnitude = seconds < 0 ? -seconds : seconds;
    char name[32];
    std::snprintf(name, sizeof name, "GMT%c%02ld%02ld", seconds < 0 ? '-' : '+', magnitude / 3600,
                  magnitude % 3600 / 60);
    return NSTimeZone(name);
}

NSTimeZone NSTimeZone::localTimeZone() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string name = tz[0] == ':' ? tz + 1 : tz;
        if (makeZone(name)) return NSTimeZone(name);
    }
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (host) host->getID(id);
    std::string name;
    id.toUTF8String(name);
    return NSTimeZone(name.empty() || !makeZone(name) ? "GMT" : name);
}

long NSTimeZone::secondsFromGMTForDate(const NSDate& date) const {
    auto zone = makeZone(name_);
    if (!zone) return 0;
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(date.timeIntervalSince1970() * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000;
}
