/*
 * Replaces the decoder's processing stages with ones that log each request as text, paint planes
 * with recognisable values and return results set in a script. The scope object creates the script
 * and registers a factory; each stages object the factory makes holds the same script, so calls
 * from several decoders land in one list in the order they happen. The sample values carry
 * through: a parsed picture holds its temporal reference, resampling passes the reference's value
 * on, and smoothing adds an offset.
 */
#include "tests/support/vistrel/vistrel_stage_stand_ins.h"

#include <cstring>

#include "framework/codecs/video/decoder/vistrel_decoder.h"

namespace vistrel_writer {

using namespace vistrel;

namespace {

// Both chroma planes use the same pitch as luma. Only the visible width of each row is written, so
// bytes between width and pitch keep their content.
void fillPicture(DecoderYUVWorkSpace& frame, uint32_t width, uint32_t height, uint8_t value)
{
    for (uint32_t row = 0; row < height; ++row) {
        std::memset(frame.yPlane + size_t(row) * frame.pitch, value, width);
    }
    for (uint32_t row = 0; row < height / 2; ++row) {
        std::memset(frame.uPlane + size_t(row) * frame.pitch, value, width / 2);
        std::memset(frame.vPlane + size_t(row) * frame.pitch, value, width / 2);
    }
}

// The next picture start of a start-code buffer at or after the reader's byte position.
uint64_t nextPictureStart(const CVistrelBs& reader, bool tw8)
{
    // Starts are sought at whole bytes, so the bit position is rounded up first: position 9 begins
    // at byte 2. The picture's own start code must already have been read, or it would be found
    // again.
    const BitCursor& cursor = reader.cursor();
    const uint32_t size = cursor.size;
    // Four bytes must remain even for the three-byte TW8 pattern, which keeps both tests inside
    // the buffer.
    for (uint64_t byte = (cursor.pos + 7) / 8; byte + 4 <= size; ++byte) {
        const uint8_t* p = cursor.start + byte;
        const bool start = tw8 ? (p[0] == 0 && p[1] == 0 && p[2] == 1)
                               : (p[0] == 0x55 && p[1] == 0x55 && p[2] == 0x55 && p[3] == 0x55);
        if (start) {
            return byte * 8;
        }
    }
    // Without another start the reader goes to the end of the buffer.
    return uint64_t(size) * 8;
}

class RecordingStages : public VistrelDecoderStages {
public:
    explicit RecordingStages(std::shared_ptr<VistrelStageScript> script) : m_script(std::move(script)) {}

    void startNextFrame(Decoder&) override {}

    // Fills the planes and moves the reader whatever result the script asks for, so a scripted
    // failure still leaves a painted frame and an advanced position.
    int parseBitStream(Decoder& decoder) override
    {
        DecodedFrame& frame = *decoder.currentFrame;
        m_script->calls.push_back("parse " + std::to_string(frame.header.temporalRef));
        fillPicture(frame, frame.header.width, frame.header.height, standInSampleValue(frame.header.temporalRef));
        CVistrelBs& reader = *decoder.bitReader;
        // A segmented buffer holds one picture, so the reader goes straight to its end; the cast
        // keeps the multiplication by 8 in 64 bits.
        reader.cursor().pos = reader.fid() == kSegmentedFid ? uint64_t(reader.GetMaxBsSize()) * 8
                                                            : nextPictureStart(reader, decoder.tw8Syntax);
        decoder.lostMBCount = m_script->lostMacroblocks;
        // Runs after the loss count is set and before the result is read, so the callback can
        // override either.
        if (m_script->onParse) {
            m_script->onParse(decoder);
        }
        return m_script->parseResult;
    }

    int deblock(Decoder&, DecodedFrame&, DeblockingKind kind, uint32_t, uint32_t quant) override
    {
        // Indexed by the enumerator's value, so this order must follow DeblockingKind, with values
        // 0 to 2.
        static const char* const kKinds[] = {"low", "tw8", "standard"};
        m_script->calls.push_back(std::string("deblock ") + kKinds[int(kind)] + " " + std::to_string(quant));
        return m_script->deblockResult;
    }

    void conceal(Decoder&, DecodedFrame&, bool key, uint32_t lost) override
    {
        m_script->calls.push_back("conceal " + std::to_string(key) + " " + std::to_string(lost));
    }

    int resampleYUVFrame(Decoder&, DecoderYUVWorkSpace& target, const DecodedFrame& reference,
                         const PictureHeader& header) override
    {
        m_script->calls.push_back("resample " + std::to_string(reference.header.width) + "x" +
                                  std::to_string(reference.header.height) + " to " + std::to_string(header.width) +
                                  "x" + std::to_string(header.height));
        // The reference's first luma sample fills the target at the new header's size, which lets
        // a test see which picture was resampled.
        fillPicture(target, header.width, header.height, reference.yPlane[0]);
        return m_script->resampleResult;
    }

    bool smoothingCheckOutput(const PIA_Image_Format&, uint32_t, uint32_t) override
    {
        return m_script->smoothingIntoOutput;
    }

    int smoothingFilterYUVFrame(Decoder&, const DecodedFrame& frame, const SmoothingTarget& target) override
    {
        m_script->calls.push_back("smooth");
        // Other results leave the target untouched. The offset wraps at 8 bits, so a picture of
        // 255 becomes 0.
        if (m_script->smoothingResult == 0) {
            const uint8_t value = static_cast<uint8_t>(frame.yPlane[0] + kStandInSmoothingOffset);
            // The target has a separate pitch for each plane, so fillPicture does not fit here.
            for (uint32_t row = 0; row < target.height; ++row) {
                std::memset(target.y + size_t(row) * target.yPitch, value, target.width);
            }
            for (uint32_t row = 0; row < target.height / 2; ++row) {
                std::memset(target.u + size_t(row) * target.uPitch, value, target.width / 2);
                std::memset(target.v + size_t(row) * target.vPitch, value, target.width / 2);
            }
        }
        return m_script->smoothingResult;
    }

    double smoothingTime() override { return 1.5; }

    int SetUpFRU(Decoder&, DecodedFrame*, DecodedFrame*, DecodedFrame*, DecodedFrame*) override
    {
        m_script->calls.push_back("fru setup");
        // Reloads the countdown at each setup, also when the scripted result is a failure.
        m_script->fruRemaining = m_script->fruPictures;
        return m_script->fruSetUpResult;
    }

    bool IsThereMoreFRUFrames() override { return m_script->fruRemaining > 0; }

    int FillAFRUFrame(Decoder&, DecodedFrame& frame) override
    {
        m_script->calls.push_back("fru fill");
        // Each fill uses up one picture. Filling without asking IsThereMoreFRUFrames first takes
        // the count below 0, which still reads as no more.
        --m_script->fruRemaining;
        fillPicture(frame, frame.header.width, frame.header.height, kStandInInterpolatedValue);
        return 0;
    }

    double upsamplerTime() override { return 2.5; }

private:
    std::shared_ptr<VistrelStageScript> m_script;
};

}  // namespace

VistrelStageStandInScope::VistrelStageStandInScope() : m_script(std::make_shared<VistrelStageScript>())
{
    std::shared_ptr<VistrelStageScript> script = m_script;
    // The lambda captures its own shared pointer, not the scope, so stages that outlive the scope
    // still have a valid script.
    SetVistrelDecoderStagesFactory([script] { return std::make_unique<RecordingStages>(script); });
}

VistrelStageStandInScope::~VistrelStageStandInScope() { SetVistrelDecoderStagesFactory({}); }

}  // namespace vistrel_writer
