#include "framework/codecs/video/decoder/decoder_stages.h"

#include <mutex>

namespace vistrel {

namespace {

// Until the macroblock layer exists, pictures are not decodable; resampling keeps the
// reference's content out (the target stays cleared).
class BuiltInDecoderStages : public VistrelDecoderStages {
public:
    void startNextFrame(Decoder&) override {}
    int parseBitStream(Decoder&) override { return PIA_FAILURE; }
    int resampleYUVFrame(Decoder&, DecoderYUVWorkSpace&, const DecodedFrame&, const PictureHeader&) override
    {
        return PIA_OK;
    }
};

std::mutex& stagesFactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

VistrelDecoderStagesFactory& stagesFactory()
{
    static VistrelDecoderStagesFactory factory;
    return factory;
}

}  // namespace

void SetVistrelDecoderStagesFactory(VistrelDecoderStagesFactory factory)
{
    std::lock_guard<std::mutex> lock(stagesFactoryMutex());
    stagesFactory() = std::move(factory);
}

std::unique_ptr<VistrelDecoderStages> makeVistrelDecoderStages()
{
    std::lock_guard<std::mutex> lock(stagesFactoryMutex());
    if (stagesFactory()) {
        return stagesFactory()();
    }
    return std::make_unique<BuiltInDecoderStages>();
}

}  // namespace vistrel
