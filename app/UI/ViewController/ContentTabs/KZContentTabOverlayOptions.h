#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/UI/ViewController/KZMediaContentOverlayView.h"
#include "platform/foundation/value.h"

// Builds the empty-content overlay options of a tab: each entry is set only when its value exists
// (an image of the bundle, a text, an action).
namespace content_tab_overlay {

inline void setImage(ValueDictionary& options, const std::string& name) {
    if (auto picture = UIImage::imageNamed(name)) options[kKZMediaContentOverlayKey_IndicatorImage] = Value(picture);
    else options.erase(kKZMediaContentOverlayKey_IndicatorImage);
}
inline void setText(ValueDictionary& options, const char* key, const std::optional<std::string>& text) {
    if (text) options[key] = Value(*text);
    else options.erase(key);
}
inline void setAction(ValueDictionary& options, std::function<void()> action) {
    if (action) options[kKZMediaContentOverlayKey_FirstActionBlock] = Value(std::make_shared<KZMediaContentOverlayActionBlock>(std::move(action)));
    else options.erase(kKZMediaContentOverlayKey_FirstActionBlock);
}
// Runs the options' action; false when they have none.
inline bool runAction(const ValueDictionary& options) {
    auto found = options.find(kKZMediaContentOverlayKey_FirstActionBlock);
    auto block = found == options.end() ? nullptr : found->second.asObjectOf<KZMediaContentOverlayActionBlock>();
    if (!block || !block->block) return false;
    block->block();
    return true;
}
inline std::string text(const ValueDictionary& options, const char* key) {
    auto found = options.find(key);
    return found == options.end() ? std::string() : found->second.stringValue();
}

}  // namespace content_tab_overlay
