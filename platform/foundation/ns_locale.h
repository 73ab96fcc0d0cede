#pragma once

#include <string>
#include <vector>

// Posted (object: none) when the current locale changes through this platform.
inline const char* const NSCurrentLocaleDidChangeNotification = "NSCurrentLocaleDidChangeNotification";

// A locale named by its identifier ("en_US", "de_DE", "th_TH@calendar=buddhist").
class NSLocale {
public:
    explicit NSLocale(std::string identifier) : identifier_(std::move(identifier)) {}
    static NSLocale localeWithLocaleIdentifier(const std::string& identifier) { return NSLocale(identifier); }

    // The user's locale: set by setCurrentLocaleIdentifier, else read once from the environment
    // (the first non-empty of LC_ALL, LC_TIME and LANG; "C" and "POSIX" are "en_US_POSIX").
    static NSLocale currentLocale();
    // Replaces the current locale ("" goes back to the environment's, read afresh) and posts
    // NSCurrentLocaleDidChangeNotification.
    static void setCurrentLocaleIdentifier(const std::string& identifier);
    // The user's languages in order of preference, from LANGUAGE (a colon-separated list), as
    // canonical language identifiers; empty when LANGUAGE is not set.
    static std::vector<std::string> preferredLanguages();
    // The canonical language identifier of a locale identifier ("en_US" gives "en-US").
    static std::string canonicalLanguageIdentifierFromString(const std::string& identifier);

    const std::string& localeIdentifier() const { return identifier_; }
    std::string languageCode() const;
    std::string countryCode() const;
    // The calendar the locale uses ("gregorian", "buddhist", ...).
    std::string calendarIdentifier() const;

    bool operator==(const NSLocale& other) const { return identifier_ == other.identifier_; }

private:
    std::string identifier_;
};
