// Splits arbitrary text as a presentation-feature notice; a text that parses must build back
// into a notice that parses to the same change (a feature change carries no value).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/engine/presentation_feature_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    PFEventParts parts;
    if (QZ_FAILED(ParsePFEventText(text.c_str(), parts)))
        return 0;
    if (parts.kind == PF_CURRENT_SETTING_CHANGED && !parts.hasValue)
        return 0;
    std::string rebuilt;
    if (!BuildPFEventText(parts.kind, parts.feature, parts.value, rebuilt))
        std::abort();
    PFEventParts again;
    const bool bSetting = parts.kind == PF_CURRENT_SETTING_CHANGED;
    if (ParsePFEventText(rebuilt.c_str(), again) != QZR_OK || again.kind != parts.kind ||
        again.feature != parts.feature || again.hasValue != bSetting || (bSetting && again.value != parts.value))
        std::abort();
    return 0;
}
