#pragma once

#include <string>

// The store attribute that backs a property key of an entity ("MediaItem", "MediaGroup",
// "MediaShareParticipant"); empty when the entity has no attribute for the key.
std::string storeAttributeForProperty(const std::string& entityName, const std::string& key);
