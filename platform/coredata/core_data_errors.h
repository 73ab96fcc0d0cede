#pragma once

#include <string>

#include "platform/foundation/ns_error.h"

// Errors of the object store: domain "MirovoCoreDataErrorDomain", codes below, a description in the
// user info.
inline const char* const MirovoCoreDataErrorDomain = "MirovoCoreDataErrorDomain";

enum class CoreDataErrorCode : long {
    ModelMissing = 1,        // no model, or a model description that cannot be read
    StoreOpen = 2,           // the store file cannot be opened or read
    IncompatibleModel = 3,   // the store was written by another model and may not be migrated
    MigrationFailed = 4,     // the differences cannot be mapped (a changed attribute kind)
    Save = 5,                // the save transaction failed
    Fetch = 6,               // a fetch failed (unknown entity, key or store error)
    InvalidValue = 7,        // a value of the wrong kind or an unknown key
    ObjectInaccessible = 8,  // the object was deleted, reset away or never stored
    WrongContext = 9,        // an object of another context or coordinator
};

NSErrorPtr coreDataError(CoreDataErrorCode code, const std::string& description);
inline void setCoreDataError(NSErrorPtr* out, CoreDataErrorCode code, const std::string& description) {
    if (out) *out = coreDataError(code, description);
}
