// Messages to the decoder are arrays of 32-bit words: word 0 the id, then value1, value2, ...
// A pointer value (the segment table of message 28, the size table of message 36) takes two
// words, low word first; a double (message 42's answers) takes two words in memory order.
#pragma once

#include <cstdint>
#include <cstring>

namespace vistrel {

// Message ids.
inline constexpr uint32_t kMsgForcePostFilter = 17;
inline constexpr uint32_t kMsgDelayOutput = 21;
inline constexpr uint32_t kMsgConcealLosses = 23;
inline constexpr uint32_t kMsgStreamFlags = 26;
inline constexpr uint32_t kMsgSegmentTable = 28;
inline constexpr uint32_t kMsgSmoothingStrength = 30;
inline constexpr uint32_t kMsgTw8SizeTable = 36;
inline constexpr uint32_t kMsgTimings = 42;
inline constexpr uint32_t kMsgUpsampleFrameRate = 49;
inline constexpr uint32_t kMsgVersionLowBits = 55;
inline constexpr uint32_t kMsgTw8Syntax = 56;
inline constexpr uint32_t kMsgImplementationId = 101;
inline constexpr uint32_t kMsgCpuScalability = 2002;

inline void putMessagePointer(uint32_t* words, const void* pointer)
{
    uint64_t value = reinterpret_cast<uintptr_t>(pointer);
    words[0] = static_cast<uint32_t>(value);
    words[1] = static_cast<uint32_t>(value >> 32);
}

template <typename T>
T* messagePointer(const uint32_t* words)
{
    const uint64_t value = words[0] | (uint64_t(words[1]) << 32);
    return reinterpret_cast<T*>(static_cast<uintptr_t>(value));
}

inline void putMessageDouble(uint32_t* words, double value) { std::memcpy(words, &value, sizeof value); }

inline double messageDouble(const uint32_t* words)
{
    double value;
    std::memcpy(&value, words, sizeof value);
    return value;
}

}  // namespace vistrel
