#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/ns_cache.h"
#include "platform/foundation/ns_date_formatter.h"
#include "platform/foundation/ns_object.h"

// Shared date formatters, kept by format, locale identifier and time-zone abbreviation (at most
// five; earlier ones may be evicted). The formatters serialise their own calls.
class KZDateFormatterCache : public NSObject {
public:
    static std::shared_ptr<KZDateFormatterCache> sharedDateFormatterCache();

    KZDateFormatterCache();

    // The format taken as a template for the current locale.
    std::shared_ptr<NSDateFormatter> dateFormatterWithFormat(const std::string& format);
    // With a locale identifier the format is used as it stands; without one it is a template for the
    // current locale. An unknown abbreviation leaves the local time zone.
    std::shared_ptr<NSDateFormatter> dateFormatterWithFormat(const std::string& format,
                                                             const std::optional<std::string>& localeIdentifier,
                                                             const std::optional<std::string>& timeZoneAbbreviation);

private:
    std::recursive_mutex mutex_;
    NSCache<std::string, NSDateFormatter> dateFormatters_;
};
