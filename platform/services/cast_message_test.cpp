#include "platform/services/cast_message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string castTestBytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int byte : bytes) out.push_back(static_cast<char>(byte));
    return out;
}

std::string castTestFrame(const std::string& envelope) {
    const auto size = static_cast<std::uint32_t>(envelope.size());
    return castTestBytes({int(size >> 24), int((size >> 16) & 0xff), int((size >> 8) & 0xff), int(size & 0xff)}) + envelope;
}

}  // namespace

TEST(CastMessage, FramesRoundTripWhetherTheyArriveWholeTogetherOrByteByByte) {
    const CastMessage first{"sender-0", "receiver-0", "urn:x-cast:test.receiver", R"({"type":"GET_STATUS","requestId":1})"};
    const CastMessage second{"web-5", "*", "urn:x-cast:test.media", std::string(3000, 'x') + "é"};
    const std::string wire = encodeCastFrame(first) + encodeCastFrame(second);

    CastMessageParser whole;
    ASSERT_TRUE(whole.append(wire.data(), wire.size()));
    EXPECT_EQ(whole.next(), first);
    EXPECT_EQ(whole.next(), second);
    EXPECT_FALSE(whole.next());

    CastMessageParser trickle;
    for (char byte : wire) ASSERT_TRUE(trickle.append(&byte, 1));
    EXPECT_EQ(trickle.next(), first);
    EXPECT_EQ(trickle.next(), second);
}

TEST(CastMessage, TheEnvelopeUsesTheProtocolsFieldNumbersAndSkipsFieldsItDoesNotKnow) {
    const std::string encoded = encodeCastEnvelope({"s", "d", "n", "p"});
    // version 0, source, destination, namespace, payload type 0 (text), text payload.
    EXPECT_EQ(encoded, castTestBytes({0x08, 0, 0x12, 1, 's', 0x1a, 1, 'd', 0x22, 1, 'n', 0x28, 0, 0x32, 1, 'p'}));

    // Unknown varint, 64-bit, 32-bit and length fields between the known ones are skipped.
    const std::string withExtras = castTestBytes({0x12, 1, 's', 0x48, 0x96, 0x01, 0x51, 1, 2, 3, 4, 5, 6, 7, 8, 0x5d, 1, 2, 3,
                                                  4, 0x62, 2, 'z', 'z', 0x32, 2, 'o', 'k'});
    auto parsed = decodeCastEnvelope(reinterpret_cast<const std::uint8_t*>(withExtras.data()), withExtras.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->sourceID, "s");
    EXPECT_EQ(parsed->payload, "ok");
}

TEST(CastMessage, BrokenStreamsAreRefusedAndStayRefused) {
    struct Case {
        const char* what;
        std::string wire;
    };
    const Case cases[] = {
        {"longer than the cap", castTestBytes({0, 1, 0, 1})},
        {"a string past the end", castTestFrame(castTestBytes({0x12, 9, 's'}))},
        {"a length varint cut off", castTestFrame(castTestBytes({0x12, 0x80}))},
        {"a 64-bit field cut off", castTestFrame(castTestBytes({0x51, 1, 2}))},
        {"a group wire type", castTestFrame(castTestBytes({0x53}))},
        {"a binary payload", castTestFrame(castTestBytes({0x28, 1, 0x3a, 1, 'b'}))},
        {"an endless varint", castTestFrame(castTestBytes({0x48, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}))},
    };
    for (const auto& test : cases) {
        CastMessageParser parser;
        EXPECT_FALSE(parser.append(test.wire.data(), test.wire.size())) << test.what;
        EXPECT_TRUE(parser.broken()) << test.what;
        EXPECT_FALSE(parser.next()) << test.what;
        const std::string good = encodeCastFrame({"a", "b", "c", "d"});
        EXPECT_FALSE(parser.append(good.data(), good.size())) << test.what;
    }
    // Exactly at the cap is accepted.
    CastMessage large{"s", "d", "n", ""};
    large.payload.assign(kCastMessageMaxLength - encodeCastEnvelope(large).size() - 2, 'y');
    const std::string frame = encodeCastFrame(large);
    ASSERT_EQ(frame.size(), kCastMessageMaxLength + 4);
    CastMessageParser parser;
    EXPECT_TRUE(parser.append(frame.data(), frame.size()));
    EXPECT_EQ(parser.next(), large);
}
