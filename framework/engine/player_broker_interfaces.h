// Interfaces answered by the service objects a player makes for its presentation. Their
// operations belong to the objects' own features; the player hands queries on to them.
#pragma once

#include "framework/engine/media_property_interfaces.h"
#include "framework/engine/renderer_event_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZHyperNavigateHint = {0x722A490F, 0x2000, 0x41E0, {0xB9, 0xD9, 0x86, 0xEA, 0x0A, 0xE3, 0x44, 0x49}};

// Tells a navigator ahead of time where content may go.
class IQZHyperNavigateHint : public IUnknown {
public:
    virtual QZRESULT Hint(const char* pszURL, const char* pszTarget, IQZValues* pParams) = 0;

protected:
    ~IQZHyperNavigateHint() = default;
};
