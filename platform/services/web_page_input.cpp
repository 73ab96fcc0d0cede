/*
 * Turns places, wheel steps and text into pointer, axis and keyboard events and dispatches them to
 * the page's view backend. Moves, presses and releases all go through sendPointer, which reads the
 * shared buttonDown_, so it matters whether that flag changes before or after an event is sent.
 */
#include "platform/services/web_page_input.h"

#include <unicode/utf8.h>
#include <wpe/wpe.h>

#include <chrono>
#include <cmath>

namespace {

// Points the page scrolls for a step of the wheel, as the window's scroll views do.
constexpr double kWebPageWheelStep = 40;

// Milliseconds of a steady clock cut to 32 bits: the value wraps about every 49.7 days and tells
// the distance between events, not the time of day.
std::uint32_t webPageEventTime() {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace

void WebPageInput::sendPointer(int type, const CGPoint& point, std::uint32_t state) {
    wpe_input_pointer_event event{};
    event.type = static_cast<wpe_input_pointer_event_type>(type);
    event.time = webPageEventTime();
    // Scaled first, then rounded: 10.3 points at scale 1.5 is 15.45, sent as pixel 15.
    event.x = static_cast<int>(std::lround(point.x * scale_));
    event.y = static_cast<int>(std::lround(point.y * scale_));
    event.button = type == wpe_input_pointer_event_type_button ? 1 : 0;
    event.state = state;
    event.modifiers = buttonDown_ ? wpe_input_pointer_modifier_button1 : 0;
    wpe_view_backend_dispatch_pointer_event(backend_, &event);
}

void WebPageInput::movePointer(const CGPoint& point) {
    sendPointer(wpe_input_pointer_event_type_motion, point, 0);
}

void WebPageInput::pressButton(const CGPoint& point) {
    // Sent while the flag is still false, so this motion carries no button modifier, while the
    // press after it does.
    movePointer(point);
    buttonDown_ = true;
    sendPointer(wpe_input_pointer_event_type_button, point, 1);
}

void WebPageInput::releaseButton(const CGPoint& point) {
    // A release without a press before it sends nothing, not even the motion.
    if (!buttonDown_) return;
    movePointer(point);
    buttonDown_ = false;
    sendPointer(wpe_input_pointer_event_type_button, point, 0);
}

void WebPageInput::turnWheel(const CGPoint& point, double stepsRight, double stepsUp) {
    // Smooth motion carries the distance in the page's pixels; the engine scrolls the page away from
    // the way the distance points, so the wheel's up becomes a distance downwards.
    wpe_input_axis_2d_event event{};
    event.base.type = static_cast<wpe_input_axis_event_type>(wpe_input_axis_event_type_mask_2d | wpe_input_axis_event_type_motion_smooth);
    event.base.time = webPageEventTime();
    event.base.x = static_cast<int>(std::lround(point.x * scale_));
    event.base.y = static_cast<int>(std::lround(point.y * scale_));
    // Two steps up at scale 1.5 give a y distance of 2 * 40 * 1.5 = 120 pixels.
    event.x_axis = -stepsRight * kWebPageWheelStep * scale_;
    event.y_axis = stepsUp * kWebPageWheelStep * scale_;
    wpe_view_backend_dispatch_axis_event(backend_, &event.base);
}

void WebPageInput::typeText(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT has moved i past the character and gives a negative c for malformed UTF-8; such
        // bytes and NUL type nothing.
        if (c > 0) pressKey(wpe_unicode_to_key_code(static_cast<std::uint32_t>(c)));
    }
}

void WebPageInput::pressKey(std::uint32_t keySymbol, std::uint32_t modifiers) {
    wpe_input_keyboard_event event{};
    event.time = webPageEventTime();
    event.key_code = keySymbol;
    event.modifiers = modifiers;
    for (const bool pressed : {true, false}) {
        event.pressed = pressed;
        wpe_view_backend_dispatch_keyboard_event(backend_, &event);
    }
}
