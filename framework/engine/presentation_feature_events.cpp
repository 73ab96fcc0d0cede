/*
 * Writes and reads the dotted notice texts. The two directions are not exact opposites: adding,
 * changing and removing a feature share one text, so reading it gives the changed kind for all
 * three. The builder does not check the feature name; callers must keep dots out of it, because
 * the reader ends the name at the first "." or ":".
 */
#include "framework/engine/presentation_feature_events.h"

#include <cstring>

namespace {

constexpr char kFeatureChanged[] = "featureChanged";
constexpr char kCurrentSettingChanged[] = "currentSettingChanged";

} // namespace

bool IsPresentationFeatureKeyPart(const char* pszName) { return pszName && *pszName && !std::strchr(pszName, '.'); }

bool BuildPFEventText(uint32_t ulKind, const std::string& feature, const std::string& value, std::string& text)
{
    const std::string head = std::string(kPFEventName) + "." + feature + ".";
    switch (ulKind) {
    case PF_FEATURE_ADDED:
    case PF_FEATURE_CHANGED:
    case PF_FEATURE_REMOVED:
        text = head + kFeatureChanged;
        return true;
    case PF_CURRENT_SETTING_CHANGED:
        text = head + kCurrentSettingChanged + ":" + value;
        return true;
    default:
        return false;
    }
}

QZRESULT ParsePFEventText(const char* pszText, PFEventParts& parts)
{
    // Cleared first, so that a refused text leaves no parts of an earlier one.
    parts = PFEventParts{};
    const size_t prefixLength = std::strlen(kPFEventPrefix);
    if (!pszText || std::strncmp(pszText, kPFEventPrefix, prefixLength) != 0)
        return QZR_INVALID_PARAMETER;
    const std::string rest(pszText + prefixLength);

    const size_t nameEnd = rest.find_first_of(".:");
    if (nameEnd == std::string::npos || rest[nameEnd] == ':' || nameEnd + 1 == rest.size())
        return QZR_INVALID_PARAMETER;
    const std::string feature = rest.substr(0, nameEnd);
    std::string event = rest.substr(nameEnd + 1);

    QZRESULT result = QZR_OK;
    std::string value;
    bool hasValue = false;
    // The first "." or ":" ends the event name, so the value may hold both:
    // "currentSettingChanged:a.b:c" gives "a.b:c".
    const size_t eventEnd = event.find_first_of(".:");
    if (eventEnd != std::string::npos) {
        if (event[eventEnd] == ':' && eventEnd + 1 < event.size()) {
            value = event.substr(eventEnd + 1);
            hasValue = true;
        } else {
            result = QZR_INVALID_PARAMETER;
        }
        event.resize(eventEnd);
    }

    // The kind is set before the stored failure is returned, so "currentSettingChanged:" still
    // tells kind 3.
    if (event == kCurrentSettingChanged)
        parts.kind = PF_CURRENT_SETTING_CHANGED;
    else if (event == kFeatureChanged)
        parts.kind = PF_FEATURE_CHANGED;
    else
        return QZR_INVALID_PARAMETER;
    if (QZ_FAILED(result))
        return result;
    parts.feature = feature;
    parts.value = value;
    parts.hasValue = hasValue;
    return QZR_OK;
}
