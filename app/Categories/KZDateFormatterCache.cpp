/*
 * Builds date formatters on demand and keeps them for reuse under a key made from all three
 * inputs. The short overload forwards to the long one, which holds the mutex from lookup to store,
 * so two threads asking for one key cannot each build a formatter. Callers share the returned
 * object, so a change to its settings is seen by later callers too.
 */
#include "app/Categories/KZDateFormatterCache.h"

namespace {

// A missing part is written as "-" and a given one gets a tag letter, so an absent locale and an
// empty one make different keys. "MMMM d" with "de_DE" and no zone ends in "Lde_DE", a separator
// and "-".
std::string cacheKey(const std::string& format, const std::optional<std::string>& localeIdentifier,
                     const std::optional<std::string>& timeZoneAbbreviation) {
    std::string key = format;
    key += localeIdentifier ? "\x1fL" + *localeIdentifier : "\x1f-";
    key += timeZoneAbbreviation ? "\x1fZ" + *timeZoneAbbreviation : "\x1f-";
    return key;
}

}  // namespace

std::shared_ptr<KZDateFormatterCache> KZDateFormatterCache::sharedDateFormatterCache() {
    static auto cache = std::make_shared<KZDateFormatterCache>();
    return cache;
}

KZDateFormatterCache::KZDateFormatterCache() {
    dateFormatters_.setCountLimit(5);
}

std::shared_ptr<NSDateFormatter> KZDateFormatterCache::dateFormatterWithFormat(const std::string& format) {
    return dateFormatterWithFormat(format, std::nullopt, std::nullopt);
}

std::shared_ptr<NSDateFormatter> KZDateFormatterCache::dateFormatterWithFormat(
    const std::string& format, const std::optional<std::string>& localeIdentifier,
    const std::optional<std::string>& timeZoneAbbreviation) {
    std::lock_guard lock(mutex_);
    std::string key = cacheKey(format, localeIdentifier, timeZoneAbbreviation);
    if (auto cached = dateFormatters_.objectForKey(key)) return cached;
    auto formatter = std::make_shared<NSDateFormatter>();
    if (localeIdentifier) {
        formatter->setLocale(NSLocale(*localeIdentifier));
        formatter->setDateFormat(format);
    } else {
        auto derived = NSDateFormatter::dateFormatFromTemplate(format, NSLocale::currentLocale());
        formatter->setDateFormat(derived.value_or(format));
    }
    if (timeZoneAbbreviation) {
        if (auto zone = NSTimeZone::timeZoneWithAbbreviation(*timeZoneAbbreviation)) formatter->setTimeZone(*zone);
    }
    dateFormatters_.setObjectForKey(formatter, key);
    return formatter;
}
