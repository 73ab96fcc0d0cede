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
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetClipboardText(text.c_str());
}

long UIPasteboard::changeCount() const {
    std::lock_guard lock(mutex_);
    return changeCount_;
}
