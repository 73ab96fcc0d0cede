/*
 * Finds the process's current locale and answers questions about locales through ICU. The current
 * identifier is one shared string, filled on first use from the environment or replaced by the
 * setter, which then tells observers. NSLocale objects carry their own copy, so one taken earlier
 * does not follow a later change.
 */
#include "platform/foundation/ns_locale.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/uloc.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/ns_notification_center.h"

namespace {

// Guards currentIdentifier, which has no value until the first read or set.
std::mutex currentMutex;
std::optional<std::string> currentIdentifier;

// "de_DE.UTF-8@euro" gives "de_DE"; "C" and "POSIX" give "en_US_POSIX".
std::string identifierFromPosixName(const std::string& name) {
    std::string identifier = name.substr(0, name.find_first_of(".@"));
    if (identifier.empty() || identifier == "C" || identifier == "POSIX") return "en_US_POSIX";
    return identifier;
}

std::string identifierFromEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset, but a non-empty one ends the search even when it maps
        // to en_US_POSIX.
        if (value && *value) return identifierFromPosixName(value);
    }
    return "en_US_POSIX";
}

}  // namespace

NSLocale NSLocale::currentLocale() {
    std::lock_guard lock(currentMutex);
    if (!currentIdentifier) currentIdentifier = identifierFromEnvironment();
    return NSLocale(*currentIdentifier);
}

void NSLocale::setCurrentLocaleIdentifier(const std::string& identifier) {
    {
        std::lock_guard lock(currentMutex);
        currentIdentifier = identifier.empty() ? identifierFromEnvironment() : identifier;
    }
    // Posted after the lock is released: an observer called on this thread may ask for
    // currentLocale, which takes the same non-recursive mutex.
    NSNotificationCenter::defaultCenter().postNotificationName(NSCurrentLocaleDidChangeNotification);
}

std::vector<std::string> NSLocale::preferredLanguages() {
    std::vector<std::string> languages;
    const char* value = std::getenv("LANGUAGE");
    std::string list = value ? value : "";
    std::size_t start = 0;
    // "fr::en" gives "fr", an empty entry that is skipped, and "en". The last entry sets start to
    // size + 1, which ends the loop; an unset variable gives one empty entry and so no languages.
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(start, end - start);
        if (!entry.empty()) languages.push_back(canonicalLanguageIdentifierFromString(identifierFromPosixName(entry)));
        start = end + 1;
    }
    return languages;
}

std::string NSLocale::canonicalLanguageIdentifierFromString(const std::string& identifier) {
    UErrorCode status = U_ZERO_ERROR;
    char canonical[ULOC_FULLNAME_CAPACITY];
    uloc_canonicalize(identifier.c_str(), canonical, sizeof canonical, &status);
    if (U_FAILURE(status)) return identifier;
    char tag[ULOC_FULLNAME_CAPACITY];
    status = U_ZERO_ERROR;
    // Non-strict, so ICU leaves out parts it cannot express instead of failing. If it still fails,
    // the caller gets its identifier back unchanged.
    int32_t length = uloc_toLanguageTag(canonical, tag, sizeof tag, false, &status);
    if (U_FAILURE(status) || length <= 0) return identifier;
    return std::string(tag, static_cast<std::size_t>(length));
}

std::string NSLocale::languageCode() const {
    return icu::Locale(identifier_.c_str()).getLanguage();
}

std::string NSLocale::countryCode() const {
    return icu::Locale(identifier_.c_str()).getCountry();
}

std::string NSLocale::calendarIdentifier() const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::Locale(identifier_.c_str()), status));
    if (U_FAILURE(status) || !calendar) return "gregorian";
    return calendar->getType();
}
