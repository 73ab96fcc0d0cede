// Feeds arbitrary bytes to the search for a prepared movie's track data reference, and checks that a location it
// answers lies inside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/MediaPlayer/KZPlaybackPreparatorDataReference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto location = KZMP4TrackDataReferenceLocation(data, size);
    if (location && (location->offset > size || location->length > size - location->offset)) std::abort();
    return 0;
}
