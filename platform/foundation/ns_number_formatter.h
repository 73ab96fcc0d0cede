/*
 * Holds a copy of a locale together with three symbols looked up for it at construction; the
 * accessors return references into the formatter, so a caller must not use them after it is gone.
 */
#pragma once

#include <string>

#include "platform/foundation/ns_locale.h"

// A number formatter's symbols for a locale (the current one unless given).
class NSNumberFormatter {
public:
    NSNumberFormatter() : NSNumberFormatter(NSLocale::currentLocale()) {}
    explicit NSNumberFormatter(const NSLocale& locale);

    const NSLocale& locale() const { return locale_; }
    const std::string& decimalSeparator() const { return decimalSeparator_; }
    const std::string& minusSign() const { return minusSign_; }
    const std::string& percentSymbol() const { return percentSymbol_; }

private:
    NSLocale locale_;
    std::string decimalSeparator_;
    std::string minusSign_;
    std::string percentSymbol_;
};
