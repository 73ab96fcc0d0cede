// The decoding stream of a Vistrel codec family (see tw_codec.h).
#pragma once

#include <cstdint>

#include "framework/codecs/interface/codec_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/video/vistrel/cpu_scalability.h"
#include "framework/video/vistrel/tw_codec.h"

// Common part of the streams: reference counting, the two allocators, the callback, and failing
// defaults for calls that a derived stream does not override.
class CTWStreamBase : public IQJStreamObject {
public:
    CTWStreamBase() = default;
    CTWStreamBase(const CTWStreamBase&) = delete;
    CTWStreamBase& operator=(const CTWStreamBase&) = delete;

    QZRESULT QueryInterface(uint32_t number, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT QJStream_SetDataCallback(void* userData, IQZ20MemoryAllocator* outputAllocator,
                                      QJDataCallback callback) override;
    QZRESULT QJStream_GetInputBufferSize(uint32_t*) override { return QZR_FAIL; }
    QZRESULT QJStream_SetProperty(uint32_t, void*) override { return QZR_FAIL; }
    QZRESULT QJStream_GetProperty(uint32_t, void*) override { return QZR_FAIL; }
    QZRESULT QJStream_OpenSettingsBox(void*) override { return QZR_FAIL; }
    IQZUnknown* QJStream_GetIQJUnknown() override;

protected:
    // Protected, so that a stream ends through Release and not through a direct delete from
    // outside.
    virtual ~CTWStreamBase();
    void GiveBackInput(const QZCODEC_DATA* data);

    QJDataCallback m_callback = nullptr;
    void* m_userData = nullptr;
    // Both allocators are held with a counted reference, or are null; the destructor releases
    // them.
    IQZ20MemoryAllocator* m_outputAllocator = nullptr;
    IQZ20MemoryAllocator* m_inputAllocator = nullptr;
    // QJStream_Input decodes only when both flags are set: this one by a completed QZStream_Init,
    // the next by an allocator whose buffers are large enough.
    bool m_initSucceeded = false;
    bool m_allocatorAccepted = false;
    // Size in bytes of every output buffer. It has to cover the stream's own picture and the
    // largest one announced.
    uint32_t m_pictureBytes = 0;
};

// Decoding stream for all families; the differences between them come from m_family and not from
// overrides.
class CDecodeTWStream : public CTWStreamBase {
public:
    explicit CDecodeTWStream(CTWCodec* codec);

    QZRESULT QZStream_Init(QZCODEC_INIT* init) override;
    QZRESULT QJStream_GetStreamHeaderSize(uint32_t* size) override;
    QZRESULT QJStream_GetStreamHeader(QZ_MOF* out) override;
    QZRESULT QJStream_Close() override;
    QZRESULT QJStream_Input(void* unused, QZCODEC_DATA* data) override;
    QZRESULT QJStream_SetOutputPacketSize(uint32_t preferred, uint32_t maximum, uint32_t* out) override;
    QZRESULT QJStream_SetProperty(uint32_t id, void* value) override;
    QZRESULT QJStream_GetProperty(uint32_t id, void* out) override;

    const TWCpuScalability& Scalability() const { return m_control; }
    uint32_t SkipLevel() const { return m_control.skipLevel; }
    // Levels 1 and 2 thin out the non-reference frames in QJStream_Input; other values skip none
    // by level.
    void SetSkipLevel(uint32_t level) { m_control.skipLevel = level; }
    bool AutomaticControlActive() const { return m_autoActive; }

protected:
    ~CDecodeTWStream() override;

private:

    QZRESULT TW40toYUVTransform(const uint8_t* input, uint8_t* output, const H263DecoderInParams* in,
                                DecoderOutputParams* out);
    QZRESULT TW40toYUVCustomMessage(uint32_t* record);
    QZRESULT TW40toYUVNestraMessage(uint32_t* record);
    QZRESULT SendCustom(uint32_t id, uint32_t value, uint32_t parameter = 0);
    QZRESULT QueryCustom(uint32_t id, uint32_t& answer);
    QZRESULT SendReferenceSizes(const uint8_t* codecData, uint32_t length, uint32_t flags);
    bool AnalyseFrame(const QZCODEC_DATA& data);
    void SendSwitches();
    QZRESULT PictureLoop(QZCODEC_DATA& data, H263DecoderInParams& in, uint32_t message3, double& decodeTotal,
                         double& postTotal, uint32_t& notes, uint32_t& interpolated, uint32_t& lastTimestamp);
    void AllSwitchesOn();

    CTWCodec* m_codec;
    const TWFamily& m_family;
    const VistrelDecoderEntryPoints* m_entries = nullptr;
    // Set by the decoder's init entry and passed to every later call into it.
    VistrelDecoderHandle m_instance = nullptr;
    bool m_instanceFreed = false;
    uint32_t m_versionWord = 0;
    uint32_t m_streamFlags = 0;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    uint16_t m_bitCount = 0;
    uint16_t m_padWidth = 0;
    uint16_t m_padHeight = 0;
    uint32_t m_framesPerSecond = 0;
    QZImageFormat m_outputFormat{};
    uint32_t m_codecVersion = 0;
    // Non-reference frames seen since the last reference frame, including the skipped ones.
    uint32_t m_nonReferenceRun = 0;
    uint32_t m_lastReferenceTimestamp = 0;
    uint32_t m_sequenceStart = 0;
    // Timestamp of the last picture delivered, after any adjustment, or the new start after a
    // resequence.
    uint32_t m_lastDelivered = 0;
    // Whether the next frame runs under automatic control; recomputed for frames past the sequence
    // start, whereas m_autoDisabled is a lasting veto.
    bool m_autoActive = true;
    bool m_autoDisabled = false;
    uint32_t m_smoothingStrength = 1;
    // The initial 2 in word 1 applies until the caller sends its own queue status.
    uint32_t m_queueStatus[5] = {0, 2, 0, 0, 0};
    uint32_t m_queueStatusEx[7] = {0, 2, 0, 0, 0, 0, 0};
    bool m_attachSize = false;
    uintptr_t m_entryTable[10] = {};
    TWCpuScalability m_control;
};

// Adds no behaviour of its own: the codec passed in determines the family.
class CDecodeTW30Stream : public CDecodeTWStream {
public:
    explicit CDecodeTW30Stream(CTWCodec* codec) : CDecodeTWStream(codec) {}
};

class CDecodeTW40Stream : public CDecodeTWStream {
public:
    explicit CDecodeTW40Stream(CTWCodec* codec) : CDecodeTWStream(codec) {}
};
