#pragma once

#include "platform/foundation/value.h"

// Asset metadata (keyed by the asset metadata keys) from item properties: each mapped item key that has
// a value, under its asset key; explicit nulls carried over as they are. With requireContainerType set,
// properties without a container type, or with container type 0, give an empty dictionary.
ValueDictionary KZMutableAssetValuesFromMediaItemProperties(const ValueDictionary& properties, bool requireContainerType);
