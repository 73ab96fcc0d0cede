// The Auvela renderer's reporting facets: source values by describing sub-stream, the default
// sub-stream by bit rate, the property set's refills, registry statistics and the bandwidth
// table.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/renderers/audio/release_held.h"
#include "framework/runtime/client_registry.h"
#include "framework/runtime/factory_conveniences.h"
#include "tests/support/audio/auvela_renderer_rig.h"

namespace {

using audio_test::AuvelaMonoFields;
using audio_test::AuvelaRendererRig;

// A multi-stream header of mono sub-streams with the bytes per minute given, one rule each
// (every rule begins a super block).
AuvelaBytes MultiRate(const std::vector<uint32_t>& bytesPerMinute, std::vector<uint16_t>& flags)
{
    std::vector<AuvelaBytes> headers;
    std::vector<uint16_t> map;
    for (uint32_t rate : bytesPerMinute) {
        // The list still holds just the earlier headers here, so the sample rate is 8000 times the
        // one-based position: 8000 for the first sub-stream, 16000 for the second. Tests can then
        // tell from the sample rate which one describes the source.
        AuvelaV5Fields fields = AuvelaMonoFields(8000 * uint32_t(headers.size() + 1));
        fields.bytesPerMinute = rate;
        // Rule i is mapped to sub-stream i, so a rule number in a test is also a sub-stream
        // number.
        map.push_back(uint16_t(headers.size()));
        headers.push_back(AuvelaHeaderV5(fields));
        // Appended without clearing the caller's vector, which must come in empty for flags and
        // rules to line up.
        flags.push_back(EW_RULE_FLAG_SUPER_BLOCK_START);
    }
    return AuvelaMultiStreamHeader(map, headers);
}

// Takes over the caller's reference and gives it back after copying. It copies GetSize() bytes, so
// a terminating NUL stored in the buffer stays in the string and expected values must include it;
// a null buffer gives "".
std::string Text(IQZBuffer* buffer)
{
    std::string text = buffer ? std::string(reinterpret_cast<const char*>(buffer->GetBuffer()), buffer->GetSize()) : "";
    if (buffer)
        buffer->Release();
    return text;
}

// Returns "(none)" when the look-up fails, which keeps a missing entry apart from one holding an
// empty text.
std::string Entry(IQZRegistry* registry, const char* name)
{
    IQZBuffer* value = nullptr;
    if (QZ_FAILED(registry->GetStrByName(name, value)))
        return "(none)";
    return Text(value);
}

TEST(AuvelaRendererStatisticsTest, SourceValuesFollowTheDescribingSubStream)
{
    AuvelaRendererRig rig;
    uint32_t value = 0;
    // Before a header has arrived there is no sub-stream to take the bit rate from.
    EXPECT_EQ(rig.renderer->GetPropertyULONG32("SrcBitRate", value), QZR_FAIL);
    std::vector<uint16_t> flags;
    // 20, 32 and 32 kbit/s: the first of the fastest describes the source before any packet.
    const AuvelaBytes opaque = MultiRate({150000, 240000, 240000}, flags);
    ASSERT_EQ(rig.Start(opaque, {}, flags), QZR_OK);
    EXPECT_EQ(rig.renderer->DefaultSubStream(), 1);
    ASSERT_EQ(rig.renderer->GetPropertyULONG32("SrcBitRate", value), QZR_OK);
    // The property is in bits per second: 240000 bytes a minute * 8 / 60 = 32000.
    EXPECT_EQ(value, 32000u);
    ASSERT_EQ(rig.renderer->GetPropertyULONG32("SrcSamplesPerSecond", value), QZR_OK);
    EXPECT_EQ(value, 16000u);
    IQZBuffer* codec = nullptr;
    ASSERT_EQ(rig.renderer->GetPropertyCString("SrcCodec", codec), QZR_OK);
    // The length 5 takes in the terminating NUL, which the property's buffer carries after the
    // four characters.
    EXPECT_EQ(Text(codec), std::string("tarv", 5));
    ASSERT_EQ(rig.renderer->GetPropertyCString("SrcInterleaver", codec), QZR_OK);
    EXPECT_EQ(Text(codec), std::string("Int0", 5));
    for (const auto& [name, expected] : std::vector<std::pair<const char*, uint32_t>>{
             {"SrcVBREnabled", 0}, {"SrcBitsPerSample", 16}, {"SrcNumChannels", 1}, {"SrcInterleaved", 1}}) {
        ASSERT_EQ(rig.renderer->GetPropertyULONG32(name, value), QZR_OK) << name;
        EXPECT_EQ(value, expected) << name;
    }
    EXPECT_EQ(rig.renderer->GetPropertyULONG32("SrcOther", value), QZR_FAIL);

    const char* name = nullptr;
    // Starts an iteration while sub-stream 1 still describes the source. The iteration after the
    // first packet must then give new values, so 32000 or 16000 left over from here would show.
    ASSERT_EQ(rig.renderer->GetFirstPropertyULONG32(name, value), QZR_OK);

    // After the first packet the sub-stream holding the dry notification describes it, and a
    // GetFirst iteration shows its values.
    rig.FeedSuperBlocks(0, 1, 0);
    ASSERT_EQ(rig.renderer->CurrentSubStream(), 0);
    ASSERT_EQ(rig.renderer->GetPropertyULONG32("SrcBitRate", value), QZR_OK);
    // The slower sub-stream 0 answers now: 150000 * 8 / 60 = 20000.
    EXPECT_EQ(value, 20000u);
    std::map<std::string, uint32_t> seen;
    for (QZRESULT res = rig.renderer->GetFirstPropertyULONG32(name, value); res == QZR_OK;
         res = rig.renderer->GetNextPropertyULONG32(name, value))
        seen[name] = value;
    EXPECT_EQ(seen["SrcBitRate"], 20000u);
    EXPECT_EQ(seen["SrcSamplesPerSecond"], 8000u);
}

TEST(AuvelaRendererStatisticsTest, ThePropertySetIsRefilledOnlyByTheFirstOperations)
{
    AuvelaRendererRig rig;
    ASSERT_EQ(rig.StartMono(), QZR_OK);
    uint32_t value = 0;
    // Text properties are not numbers: the ULONG32 look-up falls back to the set.
    EXPECT_EQ(rig.renderer->GetPropertyULONG32("SrcCodec", value), QZR_FAIL);
    // A number stored under the name of a text source value goes into the set, where the look-up
    // that failed above now finds it.
    ASSERT_EQ(rig.renderer->SetPropertyULONG32("SrcCodec", 7), QZR_OK);
    ASSERT_EQ(rig.renderer->GetPropertyULONG32("SrcCodec", value), QZR_OK);
    EXPECT_EQ(value, 7u);
    // A set value is kept until a GetFirst refills the source values over it.
    ASSERT_EQ(rig.renderer->SetPropertyULONG32("SrcBitRate", 1), QZR_OK);
    const char* name = nullptr;
    IQZValues* set = nullptr;
    // The iteration runs through the queried IQZValues interface, so it also shows that this
    // interface leads to the refilling methods and not straight to a plain set.
    ASSERT_EQ(rig.renderer->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&set)), QZR_OK);
    std::map<std::string, uint32_t> seen;
    for (QZRESULT res = set->GetFirstPropertyULONG32(name, value); res == QZR_OK;
         res = set->GetNextPropertyULONG32(name, value))
        seen[name] = value;
    set->Release();
    EXPECT_EQ(seen["SrcBitRate"], 2000u);
    EXPECT_EQ(seen["SrcSamplesPerSecond"], 8000u);
    // The refill does not store SrcCodec as a number, so the 7 under the same name survives it.
    EXPECT_EQ(seen["SrcCodec"], 7u);
    EXPECT_EQ(seen.count("SrcVBREnabled"), 1u);
    IQZBuffer* text = nullptr;
    ASSERT_EQ(rig.renderer->GetFirstPropertyCString(name, text), QZR_OK);
    ReleaseHeld(text);
}

TEST(AuvelaRendererStatisticsTest, RegistryEntriesOfTheRenderer)
{
    // What one header and data type should leave in the registry. An empty entryName means an
    // entry that is found but reads back as an empty text, not a missing one.
    struct Case {
        const char* name;
        bool multiStream;
        size_t subStreams;
        uint32_t dataType;
        const char* corvanta;
        const char* entryName;
    };
    // The second row shows that a multi-stream header alone does not give "TRUE": the third row
    // gets it with two sub-streams.
    const Case cases[] = {
        {"single-rate", false, 1, 1, "FALSE", "Auvela"},
        {"multi-stream of one", true, 1, 1, "FALSE", "Auvela"},
        {"multi-rate", true, 2, 1, "TRUE", "Auvela"},
        {"not the framework's data type", false, 1, 0, "FALSE", ""},
    };
    for (const Case& c : cases) {
        AuvelaRendererRig rig;
        QZClientRegistry* registry = rig.platform->Registry();
        const uint32_t id = registry->AddComp("Stats");
        // Before InitializeStatistics there is no name for id 0: nothing is made.
        ASSERT_EQ(rig.renderer->InitPlugin(rig.platform), QZR_OK);
        EXPECT_EQ(rig.renderer->UpdateStatistics(), QZR_OK);
        // With no component name in front, the entry would be called just ".Name".
        EXPECT_EQ(Entry(registry, ".Name"), "(none)");
        ASSERT_EQ(rig.renderer->InitializeStatistics(id), QZR_OK);
        std::vector<uint16_t> flags;
        // Equal rates are enough here: the rows vary the number of sub-streams, not their speeds.
        const AuvelaBytes opaque = c.multiStream ? MultiRate(std::vector<uint32_t>(c.subStreams, 60000), flags)
                                                 : AuvelaHeaderV5(AuvelaMonoFields());
        ASSERT_EQ(rig.Start(opaque, {{"IsTessolanDataType", c.dataType}},
                            c.multiStream ? flags : std::vector<uint16_t>{EW_RULE_FLAG_SUPER_BLOCK_START, 0}),
                  QZR_OK)
            << c.name;
        EXPECT_EQ(rig.renderer->UpdateStatistics(), QZR_OK);
        EXPECT_EQ(Entry(registry, "Stats.Corvanta"), std::string(c.corvanta) + '\0') << c.name;
        EXPECT_EQ(Entry(registry, "Stats.Name"), *c.entryName ? std::string(c.entryName) + '\0' : "") << c.name;
        EXPECT_EQ(Entry(registry, "Stats.AllCodecs"), std::string("tarv") + '\0') << c.name;
        EXPECT_NE(Entry(registry, "Stats.CodecFourCC"), "(none)") << c.name;
        // A second update writes the same entries by id.
        EXPECT_EQ(rig.renderer->UpdateStatistics(), QZR_OK);
        EXPECT_EQ(Entry(registry, "Stats.Corvanta"), std::string(c.corvanta) + '\0') << c.name;
    }
}

TEST(AuvelaRendererStatisticsTest, TheBandwidthTableIsFixed)
{
    AuvelaRendererRig rig;
    ASSERT_EQ(rig.renderer->InitPlugin(rig.platform), QZR_OK);
    IQZValues* values = nullptr;
    ASSERT_EQ(CreateValuesCCF(values, rig.platform), QZR_OK);
    ASSERT_EQ(rig.renderer->GetBandwidthInfo(values), QZR_OK);
    uint32_t count = 0;
    ASSERT_EQ(values->GetPropertyULONG32("CodecCount", count), QZR_OK);
    EXPECT_EQ(count, 14u);
    // A sample of the 14 rows, including the first and the last. An index is three digits with
    // leading zeros, and the same one joins a row's Codec, Bandwidth and Priority entries.
    const struct {
        const char* index;
        const char* codec;
        uint32_t bandwidth, priority;
    } rows[] = {{"000", "dnet", 100, 100}, {"004", "sipr", 20, 21}, {"006", "28_8", 36, 19},
                {"012", "lpcJ", 18, 7},    {"013", "05_6", 7, 6}};
    for (const auto& row : rows) {
        IQZBuffer* codec = nullptr;
        ASSERT_EQ(values->GetPropertyBuffer((std::string("Codec.") + row.index).c_str(), codec), QZR_OK) << row.index;
        EXPECT_EQ(Text(codec), std::string(row.codec, 5));
        uint32_t n = 0;
        ASSERT_EQ(values->GetPropertyULONG32((std::string("Bandwidth.") + row.index).c_str(), n), QZR_OK);
        EXPECT_EQ(n, row.bandwidth);
        ASSERT_EQ(values->GetPropertyULONG32((std::string("Priority.") + row.index).c_str(), n), QZR_OK);
        EXPECT_EQ(n, row.priority);
    }
    IQZBuffer* none = nullptr;
    // Indexes start at 000, so 14 rows end at 013 and 014 must be missing.
    EXPECT_NE(values->GetPropertyBuffer("Codec.014", none), QZR_OK);
    values->Release();
}

}  // namespace
