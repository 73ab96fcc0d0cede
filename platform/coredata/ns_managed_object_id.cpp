#include "platform/coredata/ns_managed_object_id.h"

std::string NSManagedObjectID::URIRepresentation() const {
    return "x-mirovo-coredata://" + entity_->name() + "/p" + std::to_string(primaryKey_);
}
