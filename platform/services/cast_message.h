#pragma once

// The cast channel's framing: every message is a 4-byte big-endian length followed by a small binary
// envelope (protocol version, source, destination, namespace, payload type, UTF-8 payload), the field
// numbers and wire types of the receivers' own protocol. The parser takes bytes as they arrive and refuses
// a frame longer than kCastMessageMaxLength or an envelope whose lengths do not fit.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::size_t kCastMessageMaxLength = 64 * 1024;

struct CastMessage {
    std::string sourceID;
    std::string destinationID;
    std::string nameSpace;
    std::string payload;

    bool operator==(const CastMessage&) const = default;
};

// The envelope alone, without the length prefix.
std::string encodeCastEnvelope(const CastMessage& message);
// The envelope's fields, or none when it is malformed (a length past the end, a wire type it cannot skip,
// a binary payload).
std::optional<CastMessage> decodeCastEnvelope(const std::uint8_t* data, std::size_t length);
// Length prefix and envelope, ready for the wire.
std::string encodeCastFrame(const CastMessage& message);

class CastMessageParser {
public:
    // Appends received bytes; false once the stream is broken (then it stays broken).
    bool append(const void* data, std::size_t length);
    // The next complete message, in order.
    std::optional<CastMessage> next();
    bool broken() const { return broken_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::deque<CastMessage> ready_;
    bool broken_ = false;
};
