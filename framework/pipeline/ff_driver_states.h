// The drive states of the file-format driver that more than the drive loop look at.
#pragma once

#include <cstdint>

// Numbers for the driver's m_nState, rising in the order of a pass. The sink compares against
// them: OnPacket drops what arrives outside kStatePackets, and OnTermination sets
// kStatePacketsDone.
inline constexpr int32_t kStateMade = 0;
inline constexpr int32_t kStateWaitFileObject = 6;
inline constexpr int32_t kStateWaitFormat = 12;
inline constexpr int32_t kStateFormatReady = 13;
inline constexpr int32_t kStateWaitFileHeader = 16;
inline constexpr int32_t kStateNextFormat = 17;
inline constexpr int32_t kStateFileHeaderDone = 18;
inline constexpr int32_t kStateWaitStreamHeaders = 21;
inline constexpr int32_t kStateStreamHeadersDone = 22;
inline constexpr int32_t kStateWaitSeek = 24;
inline constexpr int32_t kStateSeekDone = 25;
inline constexpr int32_t kStateWaitWriter = 26;
inline constexpr int32_t kStateStartPackets = 27;
inline constexpr int32_t kStatePackets = 28;
inline constexpr int32_t kStatePacketsDone = 29;
inline constexpr int32_t kStateWaitWriterDone = 30;
inline constexpr int32_t kStateClose = 31;
// Reached after successful and failed drives alike; the tests compare GetDriveState with a literal
// 34, so the two must change together.
inline constexpr int32_t kStateDone = 34;
