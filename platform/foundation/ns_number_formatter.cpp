/*
 * Asks ICU for a locale's number symbols once, at construction, and keeps them as UTF-8 strings.
 */
#include "platform/foundation/ns_number_formatter.h"

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

NSNumberFormatter::NSNumberFormatter(const NSLocale& locale) : locale_(locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(icu::Locale(locale.localeIdentifier().c_str()), status);
    // If ICU reports a failure, ASCII symbols are used and the ICU object is not read.
    if (U_FAILURE(status)) {
        decimalSeparator_ = ".";
        minusSign_ = "-";
        percentSymbol_ = "%";
        return;
    }
    // toUTF8String appends, so the members must still be empty here.
    symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(decimalSeparator_);
    symbols.getSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol).toUTF8String(minusSign_);
    symbols.getSymbol(icu::DecimalFormatSymbols::kPercentSymbol).toUTF8String(percentSymbol_);
}
