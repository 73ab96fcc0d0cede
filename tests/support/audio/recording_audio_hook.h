// A stand-in audio hook: it records the formats it is given and every buffer it sees (size,
// time, first sample), answers a set result, may hand back a replacement buffer of a set size
// filled with one 16-bit value, and changes the format it is given on cue. Whether it takes
// more than two channels, is interrupt-safe or wants the time only ("IgnoreAudioData" in a
// property set it answers) is set before it is handed over. Header-only.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "framework/audio/audio_interfaces.h"
#include "framework/audio/audio_services.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_interrupt_interfaces.h"

namespace audio_test {

class RecordingAudioHook final : public IQZAudioHook, public IQZAudioMultiChannel, public IQZInterruptSafe {
public:
    struct Seen {
        bool hadBuffer;
        uint32_t bytes;
        uint32_t time;
        int16_t firstSample;
    };

    // The context makes the replacement buffers and the property set.
    explicit RecordingAudioHook(IUnknown* pContext) : m_pContext(pContext) {}

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZValues) && ignoresAudioData) {
            IUnknown* header = nullptr;
            if (QZ_FAILED(CQZHeader::CreateInstance(nullptr, &header)) || !header) {
                *out = nullptr;
                return QZR_NOINTERFACE;
            }
            const QZRESULT r = header->QueryInterface(IID_IQZValues, out);
            header->Release();
            if (QZ_SUCCEEDED(r))
                static_cast<IQZValues*>(*out)->SetPropertyULONG32("IgnoreAudioData", 1);
            return r;
        }
        if ((IsEqualGUID(iid, IID_IQZAudioMultiChannel) && !answersMultiChannel) ||
            (IsEqualGUID(iid, IID_IQZInterruptSafe) && !answersInterruptSafe)) {
            *out = nullptr;
            return QZR_NOINTERFACE;
        }
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAudioHook), QZ_QI_ENTRY(IQZAudioHook),
                                      QZ_QI_ENTRY(IQZAudioMultiChannel), QZ_QI_ENTRY(IQZInterruptSafe)};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
    uint32_t Release() override
    {
        const int32_t left = --refs;
        if (left == 0)
            delete this;
        return static_cast<uint32_t>(left);
    }

    QZRESULT OnInit(QZAudioFormat& format) override
    {
        formats.push_back(format);
        if (changeFormatTo)
            format = *changeFormatTo;
        return QZR_OK;
    }
    QZRESULT OnBuffer(QZAudioData* pIn, QZAudioData* pOut) override
    {
        Seen seen{pIn->pData != nullptr, 0, pIn->ulAudioTime, 0};
        if (pIn->pData) {
            seen.bytes = pIn->pData->GetSize();
            if (seen.bytes >= 2)
                std::memcpy(&seen.firstSample, pIn->pData->GetBuffer(), 2);
        }
        buffers.push_back(seen);
        if (replyBytes && QZ_SUCCEEDED(result)) {
            IQZBuffer* reply = nullptr;
            if (QZ_SUCCEEDED(CreateBufferCCF(reply, m_pContext)) && reply && QZ_SUCCEEDED(reply->SetSize(*replyBytes))) {
                auto* samples = reinterpret_cast<int16_t*>(reply->GetBuffer());
                for (uint32_t i = 0; i < *replyBytes / 2; ++i)
                    samples[i] = replyValue;
                pOut->pData = reply;
            } else if (reply) {
                reply->Release();
            }
        }
        return result;
    }
    bool SupportsMultiChannel() override { return multiChannel; }
    bool IsInterruptSafe() override { return interruptSafe; }

    bool ignoresAudioData = false;
    bool answersMultiChannel = false;
    bool multiChannel = false;
    bool answersInterruptSafe = false;
    bool interruptSafe = false;
    QZRESULT result = QZR_OK;
    std::optional<uint32_t> replyBytes;
    int16_t replyValue = 0;
    std::optional<QZAudioFormat> changeFormatTo;
    std::vector<QZAudioFormat> formats;
    std::vector<Seen> buffers;

private:
    ~RecordingAudioHook() = default;
    IUnknown* m_pContext;
    std::atomic<int32_t> refs{0};
};

} // namespace audio_test
