// An object that keeps statistics in the registry under an entry it is given.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

class IQZStatistics : public IUnknown {
public:
    // Makes the object's entries under the registry entry of the id.
    virtual QZRESULT InitializeStatistics(uint32_t ulRegistryID) = 0;
    // Writes the current values into the entries.
    virtual QZRESULT UpdateStatistics() = 0;

protected:
    ~IQZStatistics() = default;
};
