/*
 * Switches the process locale and environment through ScopedEnvironment and reads the symbols
 * again after each switch. The shared instance keeps its cache between tests, so each test sets a
 * locale before it reads from it.
 */
#include "app/Categories/KZLocale.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/Categories/test_environment.h"

namespace {

TEST(KZLocaleTest, TimeSeparatorFollowsALocaleChange) {
    ScopedEnvironment environment;
    auto locale = KZLocale::sharedLocale();
    environment.setLocale("en_US");
    EXPECT_EQ(locale->timeSeparator(), ":");
    // The ":" read above is cached by now, so "." can come back only if the change cleared it.
    environment.setLocale("fi_FI");
    EXPECT_EQ(locale->timeSeparator(), ".");
}

TEST(KZLocaleTest, SymbolsAndIdentifierOfTheCurrentLocale) {
    ScopedEnvironment environment;
    auto locale = KZLocale::sharedLocale();
    environment.setLocale("de_DE");
    EXPECT_EQ(locale->decimalSeparator(), ",");
    EXPECT_EQ(locale->minusSign(), "-");
    EXPECT_EQ(locale->percentSymbol(), "%");
    EXPECT_EQ(locale->localeIdentifier(), "de-DE");
    environment.setLocale("fi_FI");
    // Finnish writes U+2212 here, not the ASCII hyphen expected for German above.
    EXPECT_EQ(locale->minusSign(), "\u2212");
    EXPECT_EQ(locale->localeIdentifier(), "fi-FI");
}

TEST(KZLocaleTest, TheCAndPOSIXLocalesAnswerTheDefaultMarket) {
    ScopedEnvironment environment;
    auto locale = KZLocale::sharedLocale();
    for (const auto& [posixName, identifier] : std::vector<std::pair<const char*, const char*>>{
             {"C", "en-US"}, {"POSIX", "en-US"}, {"C.UTF-8", "en-US"}, {"en_US.UTF-8", "en-US"}, {"pt_BR.UTF-8", "pt-BR"}}) {
        // The variable is set first, so that it is in place when the locale is chosen again on the
        // next line.
        environment.set("LC_ALL", posixName);
        environment.setLocale("");
        EXPECT_EQ(locale->localeIdentifier(), identifier) << posixName;
    }
}

TEST(KZLocaleTest, LanguageCodeFromPreferredLanguagesElseTheLocale) {
    ScopedEnvironment environment;
    auto locale = KZLocale::sharedLocale();
    environment.set("LANGUAGE", nullptr);
    environment.setLocale("it_IT");
    EXPECT_EQ(locale->languageCode(), "it");
    environment.set("LANGUAGE", "fr_CA:en");
    // The "it" answered above is cached, so the locale is set again after LANGUAGE changes to have
    // it forgotten.
    environment.setLocale("it_IT");
    EXPECT_EQ(locale->languageCode(), "fr-CA");
}

TEST(KZLocaleTest, ALocaleOfItsOwnStopsObservingWhenItGoes) {
    ScopedEnvironment environment;
    {
        KZLocale own;
        environment.setLocale("en_US");
        EXPECT_EQ(own.timeSeparator(), ":");
    }
    // The handler of the destroyed object must not run for this change, as it captured a pointer
    // to it.
    environment.setLocale("fi_FI");
    EXPECT_EQ(KZLocale::sharedLocale()->timeSeparator(), ".");
}

}  // namespace
