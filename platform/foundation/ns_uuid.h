#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// A random (version 4) UUID and its 36-character upper-case text form.
class NSUUID {
public:
    NSUUID();  // a new random UUID
    // Null unless the text is 8-4-4-4-12 hexadecimal digits.
    static std::optional<NSUUID> fromString(const std::string& text);

    std::string UUIDString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    bool operator==(const NSUUID&) const = default;

private:
    explicit NSUUID(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}
    std::array<std::uint8_t, 16> bytes_{};
};
