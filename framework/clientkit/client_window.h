// SQZClientWindow: the app's window record, laid out as the engine's window record begins:
// the window handle first (on this platform the video layer's handle, which the sites hand to
// the video layer when they draw), then the position and size in the app's window and the clip
// rectangle. The sites keep the record's address, so the handle may be set at any time before
// the first picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/interfaces/site_faces.h"

struct SQZClientRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct SQZClientWindow {
    void* window = nullptr;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    SQZClientRect clipRect;
    void* display = nullptr;
    uint32_t drawingContextKind = 0;
    void* drawingContext = nullptr;
};

// A site reads the handle and copies the engine's record, both within this one.
static_assert(offsetof(SQZClientWindow, window) == 0);
static_assert(sizeof(SQZClientWindow) >= sizeof(QZxWindow));

inline QZxWindow* QZEngineWindow(SQZClientWindow* pWindow)
{
    return reinterpret_cast<QZxWindow*>(pWindow);
}
