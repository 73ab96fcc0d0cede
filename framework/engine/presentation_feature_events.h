// The texts of presentation-feature change notices, which travel as renderer events:
// "pfs.<feature>.featureChanged" for a feature added, redefined or removed, and
// "pfs.<feature>.currentSettingChanged:<value>" for a new current value.
#pragma once

#include <cstdint>
#include <string>

#include "framework/runtime/qz_result.h"

// A feature's value that exists but is disabled.
inline constexpr QZRESULT QZR_PROP_INACTIVE = static_cast<QZRESULT>(0x80040286u);

enum PfChangeEventType : uint32_t {
    PF_CHANGE_NONE = 0,
    PF_FEATURE_ADDED = 1,
    PF_FEATURE_CHANGED = 2,
    PF_CURRENT_SETTING_CHANGED = 3,
    PF_FEATURE_REMOVED = 4,
};

// The name buffer fired with every notice, and the prefix of every notice text.
inline constexpr char kPFEventName[] = "pfs";
inline constexpr char kPFEventPrefix[] = "pfs.";

// A feature or option name usable as one part of a registry key: not empty, no ".".
bool IsPresentationFeatureKeyPart(const char* pszName);

// The notice text of the change; false for a kind outside 1 to 4.
bool BuildPFEventText(uint32_t ulKind, const std::string& feature, const std::string& value, std::string& text);

struct PFEventParts {
    uint32_t kind = PF_CHANGE_NONE;
    std::string feature;
    std::string value;
    bool hasValue = false;
};

// Splits a notice text. QZR_INVALID_PARAMETER for a null text, one without the "pfs."
// prefix, without an event name after the feature name, with an unknown event name (kind 0),
// or with a "." or a trailing ":" after the event name (the kind is still given). Only
// "currentSettingChanged" and "featureChanged" are known (kinds 3 and 2).
QZRESULT ParsePFEventText(const char* pszText, PFEventParts& parts);
