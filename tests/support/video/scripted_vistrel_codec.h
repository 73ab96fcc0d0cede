// A scripted codec under the Vistrel renderer: a codec library table whose calls go to one
// recording codec instead of an entry set, and a Vistrel renderer whose format and decoder
// adapter use it. The codec records every property set and answers the ones it was given;
// each input frame gives its memory back to the input allocator (as the real streams do) and
// brings out the scripted pictures (by default one at the frame's time, of the image size,
// with its size attached), filled with one byte value in buffers of the output allocator.
// In distributed mode (when it accepts the internal frame count) pictures stay in buffers of
// its own with their planes described in segments 2 to 4. Header-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/video/vistrel/codec_library.h"
#include "framework/video/vistrel/twx_vdecoder.h"
#include "framework/video/vistrel/twx_video_format.h"
#include "framework/video/vistrel/twx_video_renderer.h"

namespace video_test {

struct ScriptedPicture {
    uint32_t timestamp = 0;
    uint32_t width = 176;
    uint32_t height = 144;
    uint8_t fill = 0x80;
    uint16_t flags = 0;
};

struct ScriptedInput {
    uint32_t timestamp;
    uint16_t sequence;
    uint16_t flags;
    uint32_t length;
    uint32_t lastPacket;
};

class ScriptedVistrelCodec {
public:
    QZRESULT loadResult = QZR_OK;
    QZRESULT openResult = QZR_OK;
    QZRESULT streamOpenResult = QZR_OK;
    QZRESULT inputResult = QZR_OK;
    QZRESULT postProcessResult = QZR_FAIL;
    QZImageFormat image{{26, kQZTagIMGB, kQZTagYUV2}, 176, 144, 12, 0, 0, 0, 0};
    std::string uiName = "Vistrel 9";
    // Answers of property reads; an id not here answers QZR_FAIL.
    std::map<uint32_t, uint32_t> answers;
    // Ids whose sets are refused (the internal frame count is refused unless distributed).
    std::set<uint32_t> refused;
    bool acceptsDistributed = false;
    // Pictures of the next inputs, one entry per input; with none left, one picture at the
    // input's time (none for an empty input).
    std::deque<std::vector<ScriptedPicture>> script;
    uint8_t defaultFill = 0x80;
    // Bytes of each output buffer (0: one picture of the image size); larger pictures are not
    // delivered.
    uint32_t bufferBytes = 0;

    std::vector<std::pair<uint32_t, uint32_t>> sets;
    std::vector<uint32_t> queueStatus;
    std::vector<ScriptedInput> inputs;
    uint32_t loadedTag = 0;
    int postProcessCalls = 0;
    int releasedFrames = 0;
    int openStreams = 0;

    // The last value set for an id, or -1.
    int64_t LastSet(uint32_t id) const
    {
        for (auto it = sets.rbegin(); it != sets.rend(); ++it)
            if (it->first == id)
                return it->second;
        return -1;
    }
    size_t SetCount(uint32_t id) const
    {
        size_t n = 0;
        for (const auto& s : sets)
            n += s.first == id;
        return n;
    }
    uint64_t PictureBytes() const
    {
        return uint64_t(image.width + image.padWidth + image.extraWidth) *
               (image.height + image.padHeight + image.extraHeight) * 3 / 2;
    }

    // Calls of the library table.
    QZRESULT SetProperty(uint32_t id, void* value)
    {
        const uint32_t word = id == QJ_PROP_QUEUE_STATUS || id == QJ_PROP_QUEUE_STATUS_EX
                                  ? 0
                                  : *static_cast<uint32_t*>(value);
        if (id == QJ_PROP_QUEUE_STATUS) {
            const auto* words = static_cast<const uint32_t*>(value);
            queueStatus.assign(words, words + 7);
        }
        sets.emplace_back(id, word);
        if (refused.count(id) || (id == QJ_PROP_INTERNAL_FRAME_COUNT && !acceptsDistributed))
            return QZR_FAIL;
        if (id == QJ_PROP_INTERNAL_FRAME_COUNT)
            distributed = true;
        answers[id] = word;
        return QZR_OK;
    }
    QZRESULT GetProperty(uint32_t id, void* out)
    {
        const auto it = answers.find(id);
        if (it == answers.end())
            return QZR_FAIL;
        *static_cast<uint32_t*>(out) = it->second;
        return QZR_OK;
    }
    QZRESULT StreamOpen(void** stream, QZCODEC_INIT* init)
    {
        if (QZ_FAILED(streamOpenResult)) {
            *stream = nullptr;
            return streamOpenResult;
        }
        input = init->inputAllocator;
        openContext = init->context;
        openRequest = init->outputFormat ? *init->outputFormat : QZ_MOF{};
        ++openStreams;
        *stream = this;
        return QZR_OK;
    }
    QZRESULT SetDataCallback(void* userData, void* outputAllocator, QJDataCallback callback)
    {
        m_userData = userData;
        output = static_cast<IQZ20MemoryAllocator*>(outputAllocator);
        m_callback = callback;
        allocatorProps request{bufferBytes ? bufferBytes : uint32_t(PictureBytes()), 4};
        allocatorProps actual{};
        output->GetProperties(&actual);
        request.nNumBuffers = actual.nNumBuffers ? actual.nNumBuffers : 4;
        return output->SetProperties(&request, &actual);
    }
    QZRESULT Input(QZCODEC_DATA* data)
    {
        inputs.push_back({data->timestamp, data->sequence, data->flags, data->length, data->lastPacket});
        if (data->data && input)
            input->ReleasePacketPtr(data->data);
        data->data = nullptr;
        std::vector<ScriptedPicture> pictures;
        if (!script.empty()) {
            pictures = script.front();
            script.pop_front();
        } else if (data->length) {
            ScriptedPicture p;
            p.timestamp = data->timestamp;
            p.width = image.width;
            p.height = image.height;
            p.fill = defaultFill;
            pictures.push_back(p);
        }
        for (const ScriptedPicture& p : pictures)
            Deliver(p, data);
        return inputResult;
    }
    QZRESULT PostProcess(QZCODEC_DATA* /*data*/)
    {
        ++postProcessCalls;
        return postProcessResult;
    }
    QZRESULT ReleaseFrame(QZCODEC_DATA* data)
    {
        ++releasedFrames;
        for (auto it = held.begin(); it != held.end(); ++it)
            if (it->get() && data && it->get()->data() == data->data) {
                held.erase(it);
                break;
            }
        return QZR_OK;
    }

    bool distributed = false;
    IQZ20MemoryAllocator* input = nullptr;
    // The context and the picture request the stream was opened with.
    IUnknown* openContext = nullptr;
    QZ_MOF openRequest{};
    IQZ20MemoryAllocator* output = nullptr;
    // Pictures held inside the codec (distributed mode).
    std::vector<std::unique_ptr<std::vector<uint8_t>>> held;

private:
    void Deliver(const ScriptedPicture& p, const QZCODEC_DATA* from)
    {
        QZCODEC_DATA* picture = QZCodecDataAlloc(5);
        const uint32_t bytes = p.width * p.height * 3 / 2;
        picture->timestamp = p.timestamp;
        picture->sequence = from->sequence;
        picture->flags = uint16_t(p.flags | kQZFrameDecoded | kQZFrameSizeAttached | (from->flags & kQZFrameKey));
        picture->segmentCount = 2;
        picture->segments[0] = {1, 0};
        picture->segments[1] = {p.height, p.width};
        picture->length = bytes;
        if (distributed) {
            held.push_back(std::make_unique<std::vector<uint8_t>>(bytes, p.fill));
            picture->data = held.back()->data();
            picture->flags |= 0x0200;
            picture->segmentCount = 5;
            picture->segments[2] = {0, p.width};
            picture->segments[3] = {p.width * p.height, p.width / 2};
            picture->segments[4] = {p.width * p.height * 5 / 4, p.width / 2};
        } else {
            allocatorProps props{};
            if (output)
                output->GetProperties(&props);
            picture->data = output && bytes <= props.uBufferSize ? output->GetPacketBuffer(nullptr) : nullptr;
            if (!picture->data) {
                QZCodecDataFree(picture);
                return;
            }
            std::memset(picture->data, p.fill, bytes);
        }
        if (m_callback)
            m_callback(m_userData, this, picture);
        QZCodecDataFree(picture);
    }

    void* m_userData = nullptr;
    QJDataCallback m_callback = nullptr;
};

class ScriptedCodecLibrary final : public CEWDynamicCodecLibrary {
public:
    ScriptedCodecLibrary(IUnknown* context, ScriptedVistrelCodec& codec) : CEWDynamicCodecLibrary(context, 0), m(codec)
    {
    }
    QZRESULT LoadCodecLib(uint32_t tag, const char*) override
    {
        m.loadedTag = tag;
        return m.loadResult;
    }
    QZRESULT QJCodec_Open(uint32_t, void** codec) override
    {
        *codec = QZ_SUCCEEDED(m.openResult) ? &m : nullptr;
        return m.openResult;
    }
    QZRESULT QJCodec_Close(void*) override { return QZR_OK; }
    QZRESULT QJCodec_StreamOpen(void*, void** stream, QZCODEC_INIT* init) override { return m.StreamOpen(stream, init); }
    QZRESULT QJStream_Close(void*) override
    {
        --m.openStreams;
        return QZR_OK;
    }
    QZRESULT QJStream_SetDataCallback(void*, void* userData, void* outputAllocator, QJDataCallback callback) override
    {
        return m.SetDataCallback(userData, outputAllocator, callback);
    }
    QZRESULT QJStream_GetStreamHeaderSize(void*, uint32_t* size) override
    {
        *size = sizeof(QZImageFormat);
        return QZR_OK;
    }
    QZRESULT QJStream_GetStreamHeader(void*, QZ_MOF* out) override
    {
        std::memcpy(out, &m.image, sizeof m.image);
        return QZR_OK;
    }
    QZRESULT QJStream_Input(void*, void*, QZCODEC_DATA* data) override { return m.Input(data); }
    QZRESULT QJStream_GetProperty(void*, uint32_t id, void* out) override { return m.GetProperty(id, out); }
    QZRESULT QJStream_SetProperty(void*, uint32_t id, void* value) override { return m.SetProperty(id, value); }
    QZRESULT QJStream_PostProcess(void*, QZCODEC_DATA* data, uint32_t, unsigned char*, uint32_t, long, uint32_t,
                                  uint32_t, uint32_t, uint32_t) override
    {
        return m.PostProcess(data);
    }
    QZRESULT QJStream_ReleaseFrame(void*, QZCODEC_DATA* data) override { return m.ReleaseFrame(data); }
    QZRESULT QJCodec_GetUIName(void*, char* buffer) override
    {
        std::strcpy(buffer, m.uiName.c_str());
        return QZR_OK;
    }

private:
    ScriptedVistrelCodec& m;
};

class ScriptedTWXDecoder final : public CTWXVDecoder {
public:
    ScriptedTWXDecoder(IUnknown* context, ScriptedVistrelCodec& codec) : m_context(context), m_codec(codec) {}

protected:
    CEWDynamicCodecLibrary* CreateCodecLibrary() override { return new ScriptedCodecLibrary(m_context, m_codec); }

private:
    IUnknown* m_context;
    ScriptedVistrelCodec& m_codec;
};

class ScriptedTWXFormat final : public CTWXVideoFormat {
public:
    ScriptedTWXFormat(IQZCommonClassFactory* factory, CTWXVideoRenderer* renderer, ScriptedVistrelCodec& codec)
        : CTWXVideoFormat(factory, renderer), m_codec(codec)
    {
    }

protected:
    CTWXVDecoder* CreateDecoder() override { return new ScriptedTWXDecoder(TWXRenderer()->Context(), m_codec); }

private:
    ScriptedVistrelCodec& m_codec;
};

// The Vistrel renderer over the scripted codec.
class ScriptedTWXRenderer final : public CTWXVideoRenderer {
public:
    ScriptedVistrelCodec codec;
    // False: decoding runs on the thread that asks for it (the test's).
    bool decodeThread = true;
    bool ShouldDecodeOnSeparateThread() override { return decodeThread; }
    using CTWXVideoRenderer::ForceDisplayUpdateOnSite;

protected:
    CTWXVideoFormat* NewTWXFormat() override { return new ScriptedTWXFormat(classFactory, this, codec); }
};

}  // namespace video_test
