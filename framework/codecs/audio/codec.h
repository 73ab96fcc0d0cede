// The codec table's driver: binds the entry set of a codec id and opens, initialises, feeds
// and drains that codec for one sub-stream. Used on the engine thread only.
#pragma once

#include <cstdint>

#include "framework/codecs/audio/codec_entries.h"
#include "framework/runtime/unknown.h"

class CCodec {
public:
    // Keeps the first four characters of the id and a reference on the context.
    CCodec(const char* pszCodecId, IUnknown* pContext, uint32_t ulIgnored);
    virtual ~CCodec();
    CCodec(const CCodec&) = delete;
    CCodec& operator=(const CCodec&) = delete;

    // Binds the entry set for the id and opens the codec; 0 with nothing bound for an id
    // outside the table.
    virtual QZRESULT LoadCodec();
    virtual void FreeCodec();
    virtual QZRESULT Decode(const uint8_t* pIn, uint32_t ulInBytes, uint8_t* pOut, uint32_t ulOutCapacity,
                            uint32_t* pOutBytes, uint32_t ulLossBits);
    virtual void FreeDecoder();

    QZRESULT InitCodec(uint32_t ulIgnored);
    QZRESULT SetFlavor(uint16_t unFlavor);
    const void* GetFlavorProperty(uint16_t unFlavor, uint16_t unProperty, uint32_t* pSize);
    QZRESULT InitDecoder(ewdecoder_init_params* pParams, uint32_t ulIgnored);
    QZRESULT Flush(uint8_t* pOut, uint32_t ulOutCapacity, uint32_t* pOutBytes);

    const char* CodecId() const { return m_szCodecId; }
    bool IsDecoderInitialized() const { return m_bDecoderInited; }
    uint16_t Flavor() const { return m_unFlavor; }
    QZRESULT LastResult() const { return m_lastResult; }

private:
    IUnknown* m_pContext = nullptr;
    QZRESULT m_lastResult = QZR_OK;
    bool m_bDecoderInited = false;
    char m_szCodecId[5] = {};
    uint16_t m_unFlavor = 0;
    void* m_hCodec = nullptr;
    // The bound entries; all null while unbound.
    EWCodecEntries m_entries;
};
