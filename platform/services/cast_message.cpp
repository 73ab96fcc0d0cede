#include "platform/services/cast_message.h"

namespace {

enum : std::uint8_t { kWireVarint = 0, kWireFixed64 = 1, kWireLength = 2, kWireFixed32 = 5 };
enum : std::uint32_t {
    kFieldVersion = 1,
    kFieldSource = 2,
    kFieldDestination = 3,
    kFieldNamespace = 4,
    kFieldPayloadType = 5,
    kFieldPayloadText = 6,
    kFieldPayloadBinary = 7,
};

void castPutVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

void castPutString(std::string& out, std::uint32_t field, const std::string& text) {
    castPutVarint(out, (field << 3) | kWireLength);
    castPutVarint(out, text.size());
    out += text;
}

bool castGetVarint(const std::uint8_t*& at, const std::uint8_t* end, std::uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (at == end) return false;
        const std::uint8_t byte = *at++;
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

}  // namespace

std::string encodeCastEnvelope(const CastMessage& message) {
    std::string out;
    castPutVarint(out, (kFieldVersion << 3) | kWireVarint);
    castPutVarint(out, 0);
    castPutString(out, kFieldSource, message.sourceID);
    castPutString(out, kFieldDestination, message.destinationID);
    castPutString(out, kFieldNamespace, message.nameSpace);
    castPutVarint(out, (kFieldPayloadType << 3) | kWireVarint);
    castPutVarint(out, 0);
    castPutString(out, kFieldPayloadText, message.payload);
    return out;
}

std::optional<CastMessage> decodeCastEnvelope(const std::uint8_t* data, std::size_t length) {
    CastMessage message;
    const std::uint8_t* at = data;
    const std::uint8_t* end = data + length;
    while (at < end) {
        std::uint64_t key = 0;
        if (!castGetVarint(at, end, key)) return std::nullopt;
        const auto field = static_cast<std::uint32_t>(key >> 3);
        switch (key & 7) {
        case kWireVarint: {
            std::uint64_t value = 0;
            if (!castGetVarint(at, end, value)) return std::nullopt;
            // Only text payloads are spoken here.
            if (field == kFieldPayloadType && value != 0) return std::nullopt;
            break;
        }
        case kWireFixed64:
            if (end - at < 8) return std::nullopt;
            at += 8;
            break;
        case kWireFixed32:
            if (end - at < 4) return std::nullopt;
            at += 4;
            break;
        case kWireLength: {
            std::uint64_t size = 0;
            if (!castGetVarint(at, end, size) || size > static_cast<std::uint64_t>(end - at)) return std::nullopt;
            std::string text(reinterpret_cast<const char*>(at), static_cast<std::size_t>(size));
            at += size;
            if (field == kFieldSource) message.sourceID = std::move(text);
            else if (field == kFieldDestination) message.destinationID = std::move(text);
            else if (field == kFieldNamespace) message.nameSpace = std::move(text);
            else if (field == kFieldPayloadText) message.payload = std::move(text);
            else if (field == kFieldPayloadBinary) return std::nullopt;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return message;
}

std::string encodeCastFrame(const CastMessage& message) {
    const std::string envelope = encodeCastEnvelope(message);
    const auto size = static_cast<std::uint32_t>(envelope.size());
    std::string frame;
    frame.reserve(4 + envelope.size());
    for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((size >> shift) & 0xff));
    return frame + envelope;
}

bool CastMessageParser::append(const void* data, std::size_t length) {
    if (broken_) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    buffer_.insert(buffer_.end(), bytes, bytes + length);
    std::size_t at = 0;
    while (buffer_.size() - at >= 4) {
        const std::uint32_t size = (std::uint32_t{buffer_[at]} << 24) | (std::uint32_t{buffer_[at + 1]} << 16) |
                                   (std::uint32_t{buffer_[at + 2]} << 8) | std::uint32_t{buffer_[at + 3]};
        if (size > kCastMessageMaxLength) {
            broken_ = true;
            break;
        }
        if (buffer_.size() - at - 4 < size) break;
        auto message = decodeCastEnvelope(buffer_.data() + at + 4, size);
        if (!message) {
            broken_ = true;
            break;
        }
        ready_.push_back(std::move(*message));
        at += 4 + size;
    }
    if (broken_) buffer_.clear();
    else buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at));
    return !broken_;
}

std::optional<CastMessage> CastMessageParser::next() {
    if (ready_.empty()) return std::nullopt;
    CastMessage message = std::move(ready_.front());
    ready_.pop_front();
    return message;
}
