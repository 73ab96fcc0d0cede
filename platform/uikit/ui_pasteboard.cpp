#include "platform/uikit/ui_pasteboard.h"

#include <SDL.h>

std::shared_ptr<UIPasteboard> UIPasteboard::generalPasteboard() {
    static auto pasteboard = std::make_shared<UIPasteboard>();
    return pasteboard;
}

std::optional<std::string> UIPasteboard::string() const {
    std::lock_guard lock(mutex_);
    return string_;
}

void UIPasteboard::setString(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        string_ = text;
        ++changeCount_;
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_SetClipboardText(text.c_str());
    // The window system's library keeps the claim on the clipboard in its output buffer until it next
    // talks to the display, which an idle window may not do for long: pumping the events sends it now,
    // so that other programs can paste at once.
    SDL_PumpEvents();
}

long UIPasteboard::changeCount() const {
    std::lock_guard lock(mutex_);
    return changeCount_;
}
