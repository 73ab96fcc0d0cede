/*
 * Folds texts for comparisons that ignore case or accents and runs substring and prefix tests on
 * the folded forms. Plain ASCII takes a short path without ICU where the locale's language allows
 * it; other text is lower-cased, decomposed, stripped of marks and recomposed, as the options ask.
 * The SQL functions wrap the same C++ tests, so queries and in-memory comparisons follow one rule.
 */
#include "platform/coredata/string_folding.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cctype>
#include <optional>
#include <utility>

#include "platform/foundation/ns_locale.h"

namespace {

// Whether the language of the locale lower-cases the ASCII letters as ASCII does: Turkish and Azeri
// lower "I" to a dotless i, and Lithuanian keeps the dot of an i before accents.
bool lowersASCIIPlainly(const std::string& localeIdentifier) {
    // "tr_TR" gives "tr" and "en-GB" gives "en"; an identifier without a separator is taken whole.
    std::string language = localeIdentifier.substr(0, localeIdentifier.find_first_of("_-@."));
    for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return language != "tr" && language != "az" && language != "lt";
}

// The ICU locale of the identifier, made once a thread while the identifier stays the same.
const icu::Locale& icuLocale(const std::string& identifier) {
    // One locale is kept per thread. A call with another identifier replaces it, which ends the
    // life of the reference returned before.
    thread_local std::optional<std::pair<std::string, icu::Locale>> made;
    if (!made || made->first != identifier) made.emplace(identifier, icu::Locale(identifier.c_str()));
    return made->second;
}

}  // namespace

std::string foldedString(const std::string& text, unsigned options) {
    if (!(options & (NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch))) return text;
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    // ASCII holds no combining marks, so the diacritic option alone has nothing to remove.
    if (ascii && !(options & NSCaseInsensitiveSearch)) return text;
    const std::string locale = options & NSCaseInsensitiveSearch ? NSLocale::currentLocale().localeIdentifier() : std::string();
    if (ascii && lowersASCIIPlainly(locale)) {
        std::string lowered = text;
        for (char& c : lowered) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return lowered;
    }
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(text);
    if (value.isBogus()) return text;
    if (options & NSCaseInsensitiveSearch) value.toLower(icuLocale(locale));
    if (!ascii && (options & NSDiacriticInsensitiveSearch)) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
        const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status)) return text;
        // With both options "Åsa" arrives here as "åsa", splits into a, U+030A, s, a and leaves
        // the loop as "asa".
        icu::UnicodeString decomposed = nfd->normalize(value, status);
        icu::UnicodeString stripped;
        for (int32_t i = 0; i < decomposed.length();) {
            UChar32 c = decomposed.char32At(i);
            // Letters without a canonical decomposition, such as "ø", carry no separate mark and
            // stay as they are.
            if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
            // A character outside the basic plane takes two UTF-16 units, so a fixed step of one
            // would land inside a pair.
            i += U16_LENGTH(c);
        }
        value = nfc->normalize(stripped, status);
        // ICU calls do nothing once the status holds a failure, so this one check covers both
        // normalizations.
        if (U_FAILURE(status)) return text;
    }
    std::string out;
    value.toUTF8String(out);
    return out;
}

bool foldedContains(const std::string& text, const std::string& needle, unsigned options) {
    return foldedString(text, options).find(foldedString(needle, options)) != std::string::npos;
}

bool foldedBeginsWith(const std::string& text, const std::string& prefix, unsigned options) {
    // Searching backwards from position 0 tries the start alone, so a mismatch does not scan the
    // rest of the text.
    return foldedString(text, options).rfind(foldedString(prefix, options), 0) == 0;
}

namespace {

template <bool (*Test)(const std::string&, const std::string&, unsigned)>
void textTest(sqlite3_context* context, int, sqlite3_value** args) {
    // The types are checked first because sqlite3_value_text would turn a number into text, and
    // the integer 12 would then match the needle '1'.
    if (sqlite3_value_type(args[0]) != SQLITE_TEXT || sqlite3_value_type(args[1]) != SQLITE_TEXT) {
        sqlite3_result_null(context);
        return;
    }
    auto text = [](sqlite3_value* v) {
        // The text is fetched before its byte count, so the count describes the UTF-8 form.
        // Passing the count also keeps zero bytes inside the text.
        const unsigned char* p = sqlite3_value_text(v);
        return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_value_bytes(v)));
    };
    unsigned options = static_cast<unsigned>(sqlite3_value_int(args[2]));
    sqlite3_result_int(context, Test(text(args[0]), text(args[1]), options) ? 1 : 0);
}

}  // namespace

// SQLite keeps functions per connection, so this has to run on each connection before a statement
// naming them is prepared there.
void registerFoldingFunctions(sqlite3* db) {
    sqlite3_create_function(db, "mirovo_contains", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            textTest<foldedContains>, nullptr, nullptr);
    sqlite3_create_function(db, "mirovo_beginswith", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            textTest<foldedBeginsWith>, nullptr, nullptr);
}
