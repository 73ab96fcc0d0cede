// The platform version record and the version-encoded client name sent with requests.
#pragma once

#include <cstdint>

struct _QZVERSIONINFO {
    uint16_t wMajorVersion;
    uint16_t wMinorVersion;
    uint32_t dwReserved;
    uint32_t dwPlatformId;
    uint32_t dwMachineType;
    uint32_t bFPUPresent;
};

inline constexpr uint32_t QZ_PLATFORM_MACOSX = 0x4000;

// Fills the record (OS 0.0, platform 0x4000, processor 8, no FPU) when given; returns the
// platform code.
uint32_t QZGetWinVer(_QZVERSIONINFO* info);
// "platform_major.minor_version_product_distribution_language_processor[_No-FPU]" in one
// static buffer that the next call overwrites. A null record stands for QZGetWinVer's.
const char* QZGetVerEncodedName(const _QZVERSIONINFO* info, const char* product, const char* version,
                                const char* language, const char* distribution);
