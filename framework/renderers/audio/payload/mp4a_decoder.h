// The MPEG-4 audio decoder front: a store of decoder infos, one per codec family the renderer
// describes, each deciding from the MIME type and payload format whether it matches. The front
// walks the matching infos in order and makes a decoder object for the current one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/codecs/audio/audio_decoder.h"
#include "framework/renderers/audio/payload/mp4a_payload_format.h"
#include "framework/runtime/qz_values_interfaces.h"

// One codec family: the matching rule, the names and the way to make its decoder. The store owns
// infos through this base type, which is why the destructor is virtual.
class CDecoderInfo {
public:
    virtual ~CDecoderInfo() = default;
    // pFormat may be null; an implementation has to test it before asking for the object profile.
    virtual bool IsMatch(const char* pszMimeType, IMP4APayloadFormat* pFormat) = 0;
    virtual const char* GetLibName() = 0;
    virtual const char* GetCodecFourCC() { return GetLibName(); }
    virtual const char* GetCodecName() = 0;
    virtual bool CanChangeAudioStream() { return false; }
    // Makes this family's decoder object (one reference for the caller).
    virtual QZRESULT CreateDecoder(IQZAudioDecoder*& pOut);
};

class CAACDecInfo : public CDecoderInfo {
public:
    bool IsMatch(const char* pszMimeType, IMP4APayloadFormat* pFormat) override;
    const char* GetLibName() override { return "ewac"; }
    const char* GetCodecName() override { return "AAC Audio"; }
    bool CanChangeAudioStream() override { return true; }
    QZRESULT CreateDecoder(IQZAudioDecoder*& pOut) override;
};

// Widens only the matching of its base; names and decoder creation are inherited, so its matches
// also get a CAACDec.
class CEWACDecInfo : public CAACDecInfo {
public:
    bool IsMatch(const char* pszMimeType, IMP4APayloadFormat* pFormat) override;
};

class CAMRNBDecInfo : public CDecoderInfo {
public:
    bool IsMatch(const char* pszMimeType, IMP4APayloadFormat* pFormat) override;
    const char* GetLibName() override { return "amrn"; }
    const char* GetCodecName() override { return "AMR Narrow-band Audio"; }
};

class CAMRWBDecInfo : public CDecoderInfo {
public:
    bool IsMatch(const char* pszMimeType, IMP4APayloadFormat* pFormat) override;
    const char* GetLibName() override { return "amrw"; }
    const char* GetCodecName() override { return "AMR Wide-band Audio"; }
};

class CLosslessDecInfo : public CDecoderInfo {
public:
    bool IsMatch(const char* pszMimeType, IMP4APayloadFormat* pFormat) override;
    const char* GetLibName() override { return "ewlf"; }
    const char* GetCodecName() override { return "Auvela Lossless Format"; }
};

class CQCELPDecInfo : public CDecoderInfo {
public:
    bool IsMatch(const char* pszMimeType, IMP4APayloadFormat* pFormat) override;
    const char* GetLibName() override { return "qclp"; }
    const char* GetCodecName() override { return "Qcelp 13K"; }
};

// Owns the infos and keeps a single cursor over them. GetInfoFirst rewinds it and GetInfoNext
// advances it, so two interleaved searches on one store would disturb each other. Returned
// pointers stay owned by the store and remain valid while it lives, since entries are only added.
class DecoderInfoStore {
public:
    void RegisterInfo(std::unique_ptr<CDecoderInfo> info);
    CDecoderInfo* GetInfoFirst(const char* pszMimeType, IMP4APayloadFormat* pFormat);
    CDecoderInfo* GetInfoNext(const char* pszMimeType, IMP4APayloadFormat* pFormat);

private:
    CDecoderInfo* SearchFrom(const char* pszMimeType, IMP4APayloadFormat* pFormat);

    std::vector<std::unique_ptr<CDecoderInfo>> m_infos;
    // Index of the last match, or the number of infos once a search has run out.
    size_t m_position = 0;
};

// Ties the store's cursor to the info in use. A decoder handed out belongs to the caller, while
// the info behind it belongs to m_store.
class CMP4ADecoder {
public:
    CMP4ADecoder();
    virtual ~CMP4ADecoder() = default;
    CMP4ADecoder(const CMP4ADecoder&) = delete;
    CMP4ADecoder& operator=(const CMP4ADecoder&) = delete;

    // A check of a newly made decoder.
    virtual QZRESULT CheckDecoder(IQZAudioDecoder*) { return QZR_OK; }

    QZRESULT Open(IQZValues* pHeader, IMP4APayloadFormat* pFormat, IQZAudioDecoder** ppDecoder, IUnknown* pContext);
    QZRESULT OpenNext(IQZValues* pHeader, IMP4APayloadFormat* pFormat, IQZAudioDecoder** ppDecoder, IUnknown* pContext);
    // Starts at m_pCurrent, which Open and OpenNext set first; with a null m_pCurrent it returns
    // QZR_FAIL at once. The context is not used.
    QZRESULT BuildDLLAccessBridge(IQZAudioDecoder** ppDecoder, const char* pszMimeType, IMP4APayloadFormat* pFormat,
                                  IUnknown* pContext);
    // Releases nothing: the decoder is the caller's to release, and CurrentInfo keeps its value.
    QZRESULT Close() { return QZR_OK; }
    void RegisterDecoderInfo();

    // Describes the decoder last opened; null before the first Open and after a walk that found no
    // usable decoder.
    CDecoderInfo* CurrentInfo() const { return m_pCurrent; }

private:
    DecoderInfoStore m_store;
    CDecoderInfo* m_pCurrent = nullptr;
};
