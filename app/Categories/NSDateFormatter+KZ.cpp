/*
 * Fetches the HTTP date formatter from the shared cache, with English names and GMT fixed.
 */
#include "app/Categories/NSDateFormatter+KZ.h"

#include "app/Categories/KZDateFormatterCache.h"

std::shared_ptr<NSDateFormatter> RFC1123DateFormatter() {
    return KZDateFormatterCache::sharedDateFormatterCache()->dateFormatterWithFormat(
        "EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'", "en_US", "GMT");
}
