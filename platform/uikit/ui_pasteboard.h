#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/ns_object.h"

// The general pasteboard: the text the user copied. While the app's window is open, copied text also
// goes to the desktop's clipboard.
class UIPasteboard : public NSObject {
public:
    static std::shared_ptr<UIPasteboard> generalPasteboard();

    std::optional<std::string> string() const;
    void setString(const std::string& text);
    // How many times the pasteboard's contents changed.
    long changeCount() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> string_;
    long changeCount_ = 0;
};
