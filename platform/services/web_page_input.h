#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/cg_geometry.h"

struct wpe_view_backend;

// Hands a person's input to a page of the web engine. Places are points of the web view; the page takes
// them in its own pixels, the points times the pixel density it is drawn at. Keys are key symbols, from
// which the engine reads the text they type. Main thread only.
class WebPageInput {
public:
    WebPageInput(wpe_view_backend* backend, double scale) : backend_(backend), scale_(scale) {}

    void movePointer(const CGPoint& point);
    // The main button goes down where the pointer has moved to.
    void pressButton(const CGPoint& point);
    void releaseButton(const CGPoint& point);
    bool isButtonDown() const { return buttonDown_; }
    // Steps as the wheel turns: up and to the right are positive.
    void turnWheel(const CGPoint& point, double stepsRight, double stepsUp);
    // Each character is a key pressed and let go.
    void typeText(const std::string& text);
    void pressKey(std::uint32_t keySymbol, std::uint32_t modifiers = 0);

private:
    void sendPointer(int type, const CGPoint& point, std::uint32_t state);

    wpe_view_backend* backend_;
    double scale_;
    bool buttonDown_ = false;
};
