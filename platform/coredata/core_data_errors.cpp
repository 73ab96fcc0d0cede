/*
 * Builds the store's errors, with the given text as their localized description in the user info.
 */
#include "platform/coredata/core_data_errors.h"

NSErrorPtr coreDataError(CoreDataErrorCode code, const std::string& description) {
    return NSError::errorWithDomain(MirovoCoreDataErrorDomain, static_cast<long>(code),
                                    {{NSLocalizedDescriptionKey, Value(description)}});
}
