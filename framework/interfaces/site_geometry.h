// Plain 32-bit geometry records of sites, surfaces and renderers, the event record between
// platform, sites and users with the site event codes, and the bitmap header of pictures.
#pragma once

#include <cstdint>

struct QZxPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct QZxSize {
    int32_t cx = 0;
    int32_t cy = 0;
};

// Right and bottom are exclusive.
struct QZxRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct QZxEvent {
    uint32_t event = 0;
    void* window = nullptr;
    void* param1 = nullptr;
    void* param2 = nullptr;
    int32_t result = 0;
    int32_t handled = 0;
};

inline constexpr uint32_t SITEEV_SURFACE_UPDATE = 0x2001;
inline constexpr uint32_t SITEEV_SURFACE_MODE_CHANGE = 0x2002;
inline constexpr uint32_t SITEEV_SUBRECT_UPDATE = 0x2003;
inline constexpr uint32_t SITEEV_BUTTON_DOWN = 0x3001;
inline constexpr uint32_t SITEEV_BUTTON_UP = 0x3002;
inline constexpr uint32_t SITEEV_POINTER_MOVE = 0x3005;
inline constexpr uint32_t SITEEV_POINTER_ENTER = 0x3006;
inline constexpr uint32_t SITEEV_POINTER_LEAVE = 0x3007;
inline constexpr uint32_t SITEEV_POINTER_AUX_1 = 0x300A;
inline constexpr uint32_t SITEEV_POINTER_AUX_2 = 0x300B;
inline constexpr uint32_t SITEEV_WINDOW_ATTACHED = 0x4001;
inline constexpr uint32_t SITEEV_WINDOW_DETACHED = 0x4002;
inline constexpr uint32_t SITEEV_FOCUS_OFFER = 0x5004;
inline constexpr uint32_t SITEEV_QUERY_PROPERTIES = 0x6001;

// The 52-byte picture header (little-endian), laid out like a device-independent bitmap
// header followed by three colour masks.
struct QZBitmapInfoHeader {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
};
static_assert(sizeof(QZBitmapInfoHeader) == 52);
