/*
 * Builds and recognises the errors the camera roll reports, as a domain with its codes.
 */
#pragma once

#include <string>

#include "platform/foundation/ns_error.h"

inline const char* const ALAssetsLibraryErrorDomain = "ALAssetsLibraryErrorDomain";

// Unscoped and of type long, so the values pass as NSError codes without a cast.
enum : long {
    ALAssetsLibraryUnknownError = -1,
    ALAssetsLibraryDataUnavailableError = -3310,
    ALAssetsLibraryAccessUserDeniedError = -3311,
    ALAssetsLibraryAccessGloballyDeniedError = -3312,
};

inline NSErrorPtr ALAssetsLibraryError(long code, const std::string& description) {
    return NSError::errorWithDomain(ALAssetsLibraryErrorDomain, code, {{NSLocalizedDescriptionKey, Value(description)}});
}

// True for the two errors that say the app may not read the camera roll.
inline bool ALAssetsLibraryIsAccessDeniedError(const NSErrorPtr& error) {
    // A null error gives false, and the domain is compared too, because another domain may use the
    // same numbers.
    return error && error->domain() == ALAssetsLibraryErrorDomain &&
           (error->code() == ALAssetsLibraryAccessUserDeniedError ||
            error->code() == ALAssetsLibraryAccessGloballyDeniedError);
}
