// The project's packet writer against the packet header the reader takes: every packet it writes
// has the length of its header and payload in its 16-bit length field and a payload the reader
// takes; a larger payload is refused instead of written into a file the reader calls damaged.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <gtest/gtest.h>

#include "framework/formats/kaldor/interleaved_streams.h"
#include "tests/support/kaldor_writer.h"

namespace {

struct PacketSizeCase {
    const char* name;
    uint16_t version;
    size_t payload;
    bool written;
};

TEST(KaldorPacketWriterTest, APayloadTheReaderWouldRefuseIsRefused)
{
    static_assert(kKaldorLargestPayload == CInterleavedStreams::kMaxPayload);
    const PacketSizeCase cases[] = {
        {"empty", 0, 0, true},
        {"the reader's largest, version 0", 0, CInterleavedStreams::kMaxPayload, true},
        {"the reader's largest, version 1", 1, CInterleavedStreams::kMaxPayload, true},
        {"one byte over, version 0", 0, CInterleavedStreams::kMaxPayload + 1, false},
        {"one byte over, version 1", 1, CInterleavedStreams::kMaxPayload + 1, false},
        {"a 42 KB picture", 0, 42 * 1024, false},
        {"the length field's largest", 0, 65535 - 12, false},
        {"a 112 KB picture", 0, 112 * 1024, false},
    };
    for (const PacketSizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const KaldorPacket packet = KaldorPacketOf(0, 1000, 2, 0, KaldorByteVector(c.payload, 0x5A), c.version);
        if (!c.written) {
            EXPECT_THROW(KaldorPacketBytes(packet), std::length_error);
            KaldorFileWriter writer;
            writer.streams.push_back({KaldorVideoStream(0, 1000), true});
            writer.packets.push_back(packet);
            EXPECT_THROW(writer.Write(), std::length_error);
            continue;
        }
        const KaldorByteVector bytes = KaldorPacketBytes(packet);
        const size_t header = c.version == 1 ? 13 : 12;
        ASSERT_EQ(bytes.size(), header + c.payload);
        EXPECT_EQ(size_t(bytes[2]) << 8 | bytes[3], header + c.payload);
    }
    // A length written on purpose is written as given, whatever the payload.
    KaldorPacket overridden = KaldorPacketOf(0, 0, 0, 0, KaldorByteVector(70000, 1));
    overridden.lengthOverride = 20;
    const KaldorByteVector bytes = KaldorPacketBytes(overridden);
    EXPECT_EQ(size_t(bytes[2]) << 8 | bytes[3], 20u);
}

}  // namespace
