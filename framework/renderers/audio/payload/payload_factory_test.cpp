// The payload format factory's choice by MIME type, and the decoder front's matching infos.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/codecs/audio/aac/aac_audio_decoder.h"
#include "framework/codecs/audio/lossless_audio_decoder.h"
#include "framework/renderers/audio/payload/amr_mime_info.h"
#include "framework/renderers/audio/payload/mp4a_decoder.h"
#include "framework/renderers/audio/payload/amr_payload_format.h"
#include "framework/renderers/audio/payload/mp4a_latm_payload_format.h"
#include "framework/renderers/audio/payload/mp4g_payload_format.h"
#include "framework/renderers/audio/payload/payload_test_rig.h"
#include "framework/renderers/audio/payload/qcelp_payload_format.h"

namespace {

using payload_test::PayloadRig;

// A format that only answers its object profile indication, or asks for an upgrade.
class StubPayloadFormat final : public IMP4APayloadFormat {
public:
    // headerResult is what SetStreamHeader will answer, so one class can play both a format that
    // accepts its header and one that asks for an upgrade.
    explicit StubPayloadFormat(uint8_t ucIndication, QZRESULT headerResult = QZR_OK)
        : m_ucIndication(ucIndication), m_headerResult(headerResult)
    {
    }
    QZRESULT QueryInterface(const GUID&, void** out) override
    {
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    // The count starts at 0, so whoever creates a stub must call AddRef before handing it on. The
    // Release that brings the count back to 0 deletes it, and the private destructor keeps stubs
    // off the stack.
    uint32_t AddRef() override { return ++m_ulRefs; }
    uint32_t Release() override
    {
        if (--m_ulRefs == 0) {
            delete this;
            return 0;
        }
        return m_ulRefs;
    }
    QZRESULT Init(IUnknown*, int) override { return QZR_OK; }
    QZRESULT Close() override { return QZR_OK; }
    QZRESULT Reset() override { return QZR_OK; }
    QZRESULT SetStreamHeader(IQZValues*) override { return m_headerResult; }
    QZRESULT GetStreamHeader(IQZValues*&) override { return QZR_NOTIMPL; }
    QZRESULT SetPacket(IQZPacket*) override { return QZR_OK; }
    QZRESULT GetPacket(IQZPacket*&) override { return QZR_NOTIMPL; }
    QZRESULT Flush() override { return QZR_OK; }
    uint32_t GetBitstreamHeaderSize() override { return 0; }
    const uint8_t* GetBitstreamHeader() override { return nullptr; }
    QZRESULT CreateMediaPacket(CMediaPacket*& pOut) override
    {
        pOut = nullptr;
        return QZR_NO_DATA;
    }
    QZRESULT SetSamplingRate(uint32_t) override { return QZR_OK; }
    QZRESULT SetAUDuration(uint32_t) override { return QZR_OK; }
    QZRESULT SetTimeAnchor(uint32_t) override { return QZR_OK; }
    uint32_t GetTimeBase() override { return 1000; }
    uint8_t GetObjectProfileIndication() override { return m_ucIndication; }

    // Has the shape RegisterBuilder takes. Building itself succeeds and gives the caller one
    // reference; the upgrade request comes only later, from SetStreamHeader.
    static QZRESULT BuildUpgrade(IMP4APayloadFormat*& pOut)
    {
        pOut = new StubPayloadFormat(0, QZR_REQUEST_UPGRADE);
        pOut->AddRef();
        return QZR_OK;
    }

private:
    ~StubPayloadFormat() = default;
    uint8_t m_ucIndication;
    QZRESULT m_headerResult;
    uint32_t m_ulRefs = 0;
};

// Registers the five real formats, so each row of the table below is decided with all of them
// competing for the type.
PayloadFormatFactory FullFactory()
{
    PayloadFormatFactory factory;
    factory.RegisterBuilder(MP4APayloadFormat::Build);
    factory.RegisterBuilder(MP4GPayloadFormat::Build);
    factory.RegisterBuilder(CAMRPayloadFormat::Build);
    factory.RegisterBuilder(CQZAMRPayloadFormat::Build);
    factory.RegisterBuilder(CQCELPPayloadFormat::Build);
    return factory;
}

TEST(PayloadFormatFactoryTest, PicksTheFormatByMimeType)
{
    PayloadRig rig;
    const PayloadFormatFactory factory = FullFactory();
    // The format that takes each type; "" for none (the raw AU and ADTS kinds need opaque data).
    const std::vector<std::pair<std::string, std::string>> table = {
        {"audio/MP4A-LATM", "mp4a"},       {"audio/X-TQ-MP4-RAWAU", ""},         {"audio/X-TQ-QT-RAWAU", ""},
        {"audio/X-QZ-AAC-GENERIC", "mp4a"}, {"audio/X-QZ-AAC-ADTS", ""},         {"audio/X-QZ-3GPP-QCELP", "mp4a"},
        {"audio/mpeg4-generic", "mp4g"},   {"audio/mpeg4-simple-A2", "mp4g"},    {"audio/x-ewlf-mpeg4-generic", "mp4g"},
        {"video/mpeg4-generic", "mp4g"},   {"audio/AMR", "amr"},                 {"audio/AMR-WB", "amr"},
        {"audio/X-TQ-3GPP-AMR", "qzamr"},  {"audio/X-TQ-3GPP-AMR-WB", "qzamr"},  {"audio/QCELP", "qcelp"},
        {"audio/unknown", ""},
    };
    for (const auto& [mime, expected] : table) {
        SCOPED_TRACE(mime);
        // Starts from a non-null dummy address, so the null check for refused types proves that
        // BuildFormat cleared the pointer itself. The dummy is never dereferenced.
        IMP4APayloadFormat* format = reinterpret_cast<IMP4APayloadFormat*>(uintptr_t(1));
        // Each row gets the same parameters, configuration and sample rate; only the MIME type
        // differs, so a different outcome can come only from the type.
        const QZRESULT res = factory.BuildFormat(
            rig.platform, false,
            rig.Header({{"MimeType", mime},
                        {"PayloadParameters", "profile-level-id=1;config=1210"},
                        {"FMTPconfig", "400024203fc0"}},
                       {{"SamplesPerSecond", 44100}}),
            format);
        if (expected.empty()) {
            EXPECT_EQ(res, QZR_FAIL);
            EXPECT_EQ(format, nullptr);
            continue;
        }
        // These two stop the test rather than just record a failure, because the casts and the
        // Release below need a real object.
        ASSERT_EQ(res, QZR_OK);
        ASSERT_NE(format, nullptr);
        // Each cast is compared with the expected name, so the five checks together demand the
        // right class and rule out the other four. For an "mp4g" row the second cast must succeed
        // and the rest must give null.
        EXPECT_EQ(dynamic_cast<MP4APayloadFormat*>(format) != nullptr, expected == "mp4a");
        EXPECT_EQ(dynamic_cast<MP4GPayloadFormat*>(format) != nullptr, expected == "mp4g");
        EXPECT_EQ(dynamic_cast<CQCELPPayloadFormat*>(format) != nullptr, expected == "qcelp");
        EXPECT_EQ(dynamic_cast<CAMRPayloadFormat*>(format) != nullptr, expected == "amr");
        EXPECT_EQ(dynamic_cast<CQZAMRPayloadFormat*>(format) != nullptr, expected == "qzamr");
        // BuildFormat leaves the caller one reference, which is given back here for each row.
        format->Release();
    }
}

// The stub comes first and answers QZR_REQUEST_UPGRADE to the header. That result must reach the
// caller as it is, not turned into the QZR_FAIL of an unknown type, and no format may come with
// it.
TEST(PayloadFormatFactoryTest, PassesAnUpgradeRequestOn)
{
    PayloadRig rig;
    PayloadFormatFactory factory;
    factory.RegisterBuilder(StubPayloadFormat::BuildUpgrade);
    factory.RegisterBuilder(MP4GPayloadFormat::Build);
    IMP4APayloadFormat* format = nullptr;
    EXPECT_EQ(factory.BuildFormat(rig.platform, false, rig.Header({{"MimeType", "audio/none"}}), format),
              QZR_REQUEST_UPGRADE);
    EXPECT_EQ(format, nullptr);
}

// Walks through the decoder infos that match a header and payload format, and compares the library
// names, in order, with the expected list.
TEST(DecoderFrontTest, MatchingInfosInOrder)
{
    PayloadRig rig;
    struct Case {
        std::string mime;
        int indication;  // -1: no payload format
        std::vector<std::string> libs;
    };
    // The raw AU rows show that the indication can decide where the MIME type does not: 64, 103
    // and no format at all lead to "ewac", while 225 leads to "qclp". The two LATM rows differ
    // only in case and must match alike.
    const std::vector<Case> cases = {
        {"audio/x-ewlf-mpeg4-generic", 0, {"ewlf"}},
        {"audio/X-TQ-MP4-RAWAU", 64, {"ewac"}},
        {"audio/X-TQ-MP4-RAWAU", 103, {"ewac"}},
        {"audio/X-TQ-MP4-RAWAU", 225, {"qclp"}},
        {"audio/X-TQ-MP4-RAWAU", -1, {"ewac"}},
        {"audio/X-TQ-QT-RAWAU", 105, {}},
        {"audio/mp4a-latm", 0, {"ewac"}},
        {"AUDIO/MP4A-LATM", 0, {"ewac"}},
        {"audio/X-QZ-AAC-ADTS", 0, {"ewac"}},
        {"audio/amr", 0, {"amrn"}},
        {"audio/X-TQ-3GPP-AMR-WB", 0, {"amrw"}},
        {"audio/QCELP", 0, {"qclp"}},
        {"audio/other", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mime + " " + std::to_string(c.indication));
        // An indication of 0 still makes a stub, which then answers 0; only -1 passes a null
        // format to the front.
        StubPayloadFormat* stub = c.indication >= 0 ? new StubPayloadFormat(uint8_t(c.indication)) : nullptr;
        if (stub)
            stub->AddRef();
        IQZValues* header = rig.Header({{"MimeType", c.mime}});
        CMP4ADecoder front;
        IQZAudioDecoder* decoder = nullptr;
        std::vector<std::string> libs;
        // Open yields the first match and OpenNext the following ones until a call fails. The loop
        // never releases the decoder, because OpenNext lets go of the one passed in. For
        // "audio/QCELP" the body runs once and the next OpenNext fails; for "audio/other" Open
        // fails at once and the list stays empty.
        for (QZRESULT res = front.Open(header, stub, &decoder, rig.platform); QZ_SUCCEEDED(res);
             res = front.OpenNext(header, stub, &decoder, rig.platform)) {
            ASSERT_NE(decoder, nullptr);
            libs.push_back(front.CurrentInfo()->GetLibName());
            EXPECT_STREQ(front.CurrentInfo()->GetCodecFourCC(), front.CurrentInfo()->GetLibName());
        }
        EXPECT_EQ(libs, c.libs);
        // The failing call must leave the pointer null, so no decoder is left to release after the
        // loop.
        EXPECT_EQ(decoder, nullptr);
        if (stub)
            stub->Release();
    }
}

TEST(DecoderFrontTest, DecoderObjectsAndRefusals)
{
    PayloadRig rig;
    CMP4ADecoder front;
    IQZAudioDecoder* decoder = nullptr;
    // Open gives the caller a reference. It is released and the pointer cleared before the next
    // Open, so that each check starts without a decoder.
    ASSERT_EQ(front.Open(rig.Header({{"MimeType", "audio/x-ewlf-mpeg4-generic"}}), nullptr, &decoder, rig.platform),
              QZR_OK);
    EXPECT_NE(dynamic_cast<CLSDDec*>(decoder), nullptr);
    EXPECT_STREQ(front.CurrentInfo()->GetCodecName(), "Auvela Lossless Format");
    // The lossless decoder's info refuses a change of audio stream, whereas the AAC one below
    // allows it.
    EXPECT_FALSE(front.CurrentInfo()->CanChangeAudioStream());
    decoder->Release();
    decoder = nullptr;
    ASSERT_EQ(front.Open(rig.Header({{"MimeType", "audio/mpeg4-generic"}}), nullptr, &decoder, rig.platform), QZR_OK);
    EXPECT_NE(dynamic_cast<CAACDec*>(decoder), nullptr);
    EXPECT_STREQ(front.CurrentInfo()->GetCodecName(), "AAC Audio");
    EXPECT_TRUE(front.CurrentInfo()->CanChangeAudioStream());
    decoder->Release();
    decoder = nullptr;
    // Three refusals: a header without a MIME type, no header, and no place for the decoder. The
    // last uses a type that matches in the test above, so only the missing output pointer can be
    // the reason.
    EXPECT_EQ(front.Open(rig.Header({}), nullptr, &decoder, rig.platform), QZR_FAIL);
    EXPECT_EQ(front.Open(nullptr, nullptr, &decoder, rig.platform), QZR_FAIL);
    EXPECT_EQ(front.Open(rig.Header({{"MimeType", "audio/QCELP"}}), nullptr, nullptr, rig.platform), QZR_FAIL);

    // OpenNext lets go of the decoder it is handed before anything else, even when it then refuses.
    for (IQZValues* header : {rig.Header({}), static_cast<IQZValues*>(nullptr)}) {
        ASSERT_EQ(front.Open(rig.Header({{"MimeType", "audio/mpeg4-generic"}}), nullptr, &decoder, rig.platform),
                  QZR_OK);
        IQZAudioDecoder* held = decoder;
        // The extra reference keeps the decoder alive through OpenNext, so its count can still be
        // read. Open leaves 1, this makes 2, OpenNext drops it to 1, and the final Release must
        // return 0.
        held->AddRef();
        EXPECT_EQ(front.OpenNext(header, nullptr, &decoder, rig.platform), QZR_FAIL);
        EXPECT_EQ(decoder, nullptr);
        EXPECT_EQ(held->Release(), 0u);
    }
}

// The types are compared whole: "audio/AMR-WB" begins with the narrow-band name, yet must not
// count as narrow band. Case is ignored, and a null type answers false.
TEST(AMRMimeInfoTest, WholeTypesWithoutCase)
{
    EXPECT_TRUE(CAMRMimeInfo::IsNarrowBandAMR("audio/amr"));
    EXPECT_FALSE(CAMRMimeInfo::IsNarrowBandAMR("audio/AMR-WB"));
    EXPECT_TRUE(CAMRMimeInfo::IsWideBandAMR("AUDIO/AMR-WB"));
    EXPECT_TRUE(CAMRMimeInfo::IsQZAMR("audio/x-tq-3gpp-amr"));
    EXPECT_FALSE(CAMRMimeInfo::IsQZAMR("audio/X-TQ-3GPP-AMR-WB"));
    EXPECT_TRUE(CAMRMimeInfo::IsQZWideBandAMR("audio/X-TQ-3GPP-AMR-WB"));
    EXPECT_FALSE(CAMRMimeInfo::IsQZWideBandAMR(nullptr));
}

} // namespace
