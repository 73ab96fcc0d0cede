#pragma once

#include <cstdint>
#include <string>

// Byte counts as the short texts screens show ("1.5 KB", "2 GB").
class KZStorageUIUtils {
public:
    static std::string storageFormattedFromBytes(std::uint64_t bytes);
    // In gigabytes from 2^30 bytes (and for 0), megabytes from 2^20, else kilobytes; rounded to a whole
    // number (halves away from zero) or not; with the unit right after the number for the tight style.
    // The localised format is applied with the current locale.
    static std::string storageFormattedFromBytes(std::uint64_t bytes, bool round, bool tightenUnitStyle);
};
