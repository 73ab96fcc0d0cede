/*
 * Answers locale-dependent symbols and identifiers, computing them on demand and caching all but
 * the decimal separator under one mutex. The constructor subscribes to locale changes, and the
 * notification clears every cached value, so the next getter call works from the locale then
 * current. The mutex is not recursive: a method that holds it must not call numberFormatter() or
 * another locking getter.
 */
#include "app/Categories/KZLocale.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/foundation/ns_date_formatter.h"

namespace {

// True for letters, marks, space separators and tab, the characters that surround the separator in
// a time pattern. Marks count so that a letter written with combining signs is trimmed whole.
bool isTrimmed(UChar32 c) {
    int8_t type = u_charType(c);
    bool letter = type == U_UPPERCASE_LETTER || type == U_LOWERCASE_LETTER || type == U_TITLECASE_LETTER ||
                  type == U_MODIFIER_LETTER || type == U_OTHER_LETTER || type == U_NON_SPACING_MARK ||
                  type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
    return letter || type == U_SPACE_SEPARATOR || c == '\t';
}

// Strips such characters from both ends and returns what is left: "h:mm a" gives ":" and "H.mm"
// gives ".". The indexes move by code point, so a surrogate pair is not split. A pattern made only
// of trimmed characters gives an empty string, which timeSeparator() replaces.
std::string separatorFromPattern(const std::string& pattern) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(pattern);
    int32_t start = 0, end = text.length();
    while (start < end && isTrimmed(text.char32At(start))) start = text.moveIndex32(start, 1);
    while (end > start && isTrimmed(text.char32At(text.moveIndex32(end, -1)))) end = text.moveIndex32(end, -1);
    std::string result;
    text.tempSubStringBetween(start, end).toUTF8String(result);
    return result;
}

}  // namespace

std::shared_ptr<KZLocale> KZLocale::sharedLocale() {
    static auto locale = std::make_shared<KZLocale>();
    return locale;
}

KZLocale::KZLocale() {
    observeNotifications(true);
}

KZLocale::~KZLocale() {
    observeNotifications(false);
}

std::string KZLocale::decimalSeparator() const {
    return NSNumberFormatter(currentLocale()).decimalSeparator();
}

std::string KZLocale::timeSeparator() {
    std::lock_guard lock(mutex_);
    if (!timeSeparator_) {
        auto pattern = NSDateFormatter::dateFormatFromTemplate("h:m", currentLocale());
        std::string separator = pattern ? separatorFromPattern(*pattern) : "";
        timeSeparator_ = separator.empty() ? ":" : separator;
    }
    return *timeSeparator_;
}

// Takes no lock itself, because numberFormatter() does and locking twice on one thread would
// deadlock.
std::string KZLocale::minusSign() {
    return numberFormatter()->minusSign();
}

std::string KZLocale::percentSymbol() {
    return numberFormatter()->percentSymbol();
}

std::string KZLocale::languageCode() {
    std::lock_guard lock(mutex_);
    if (!languageCode_) {
        auto languages = NSLocale::preferredLanguages();
        languageCode_ = languages.empty() ? currentLocale().languageCode() : languages.front();
    }
    return *languageCode_;
}

std::string KZLocale::localeIdentifier() {
    std::lock_guard lock(mutex_);
    if (!localeIdentifier_) {
        // The C and POSIX locales of a process started without a language answer the app's default market,
        // not the POSIX variant's identifier ("en-US-u-va-posix") that no service knows.
        const std::string identifier = currentLocale().localeIdentifier();
        localeIdentifier_ = identifier == "en_US_POSIX" ? "en-US" : NSLocale::canonicalLanguageIdentifierFromString(identifier);
    }
    return *localeIdentifier_;
}

std::shared_ptr<NSNumberFormatter> KZLocale::numberFormatter() {
    std::lock_guard lock(mutex_);
    if (!numberFormatter_) numberFormatter_ = std::make_shared<NSNumberFormatter>(currentLocale());
    return numberFormatter_;
}

// A formatter already handed out lives on through its shared_ptr with the old symbols; the next
// call to numberFormatter() makes a new one.
void KZLocale::currentLocaleDidChangeNotification(const NSNotification&) {
    std::lock_guard lock(mutex_);
    numberFormatter_.reset();
    timeSeparator_.reset();
    languageCode_.reset();
    localeIdentifier_.reset();
}

// The handler captures a bare this, so the subscription must not outlive the object; the
// destructor's call with false ends it.
void KZLocale::observeNotifications(bool observe) {
    auto& center = NSNotificationCenter::defaultCenter();
    if (observe) {
        center.addObserver(this, NSCurrentLocaleDidChangeNotification, Value(),
                           [this](const NSNotification& notification) { currentLocaleDidChangeNotification(notification); });
    } else {
        center.removeObserver(this, NSCurrentLocaleDidChangeNotification);
    }
}
