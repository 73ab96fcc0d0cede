// The decoder exists in two builds that read the same syntax into the same records. Each rule
// that differs between them is written once and asks this value.
#pragma once

namespace vistrel {

struct VistrelBuildTraits {
    // The procedural build: reads the TW9/10 slice-header extension, answers the capability
    // query with 0x30000000 and knows no frame-rate upsampler.
    bool procedural = false;
};

inline constexpr VistrelBuildTraits kClassBuild{false};
inline constexpr VistrelBuildTraits kProceduralBuild{true};

}  // namespace vistrel
