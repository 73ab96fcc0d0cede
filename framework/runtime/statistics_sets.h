// The fixed sets of statistics that every player, source and stream publishes below its
// registry composite: 21 counters common to all, and the extra values of each kind. Every
// value is named "<composite name>.<value>"; destroying a set deletes the properties it
// created.
#pragma once

#include <cstdint>
#include <string>

#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/statistic_entry.h"
#include "framework/runtime/unknown.h"

class STATS {
public:
    STATS(IUnknown* pContext, uint32_t ulRegistryId);
    virtual ~STATS();
    STATS(const STATS&) = delete;
    // Copies every value when both sets are initialised and distinct.
    STATS& operator=(const STATS& other);

    // Initialised sets only: integers to 0, strings emptied.
    virtual void Reset();
    // The registry id of the set's key.
    uint32_t GetRegistryId() const { return m_ulRegistryId; }

    QZRESULT m_status = QZR_OK;
    bool m_bInitialized = false;

    CStatisticEntry* m_pNormal = nullptr;
    CStatisticEntry* m_pRecovered = nullptr;
    CStatisticEntry* m_pReceived = nullptr;
    CStatisticEntry* m_pOutOfOrder = nullptr;
    CStatisticEntry* m_pFirstTimestamp = nullptr;
    CStatisticEntry* m_pLastTimestamp = nullptr;
    CStatisticEntry* m_pFilledBufferSize = nullptr;
    CStatisticEntry* m_pLost = nullptr;
    CStatisticEntry* m_pLate = nullptr;
    CStatisticEntry* m_pDuplicate = nullptr;
    CStatisticEntry* m_pTotal = nullptr;
    CStatisticEntry* m_pLost30 = nullptr;
    CStatisticEntry* m_pTotal30 = nullptr;
    CStatisticEntry* m_pResendRequested = nullptr;
    CStatisticEntry* m_pResendReceived = nullptr;
    CStatisticEntry* m_pClipBandwidth = nullptr;
    CStatisticEntry* m_pAverageBandwidth = nullptr;
    CStatisticEntry* m_pCurrentBandwidth = nullptr;
    CStatisticEntry* m_pHighLatency = nullptr;
    CStatisticEntry* m_pLowLatency = nullptr;
    CStatisticEntry* m_pAverageLatency = nullptr;

protected:
    IUnknown* m_pContext;
    IQZRegistry* m_pRegistry = nullptr;
    uint32_t m_ulRegistryId;
    // The composite's full name, when it could be had.
    bool m_bHaveName = false;
    std::string m_name;
};

class PLAYER_STATS : public STATS {
public:
    PLAYER_STATS(IUnknown* pContext, uint32_t ulRegistryId);
    ~PLAYER_STATS() override;
    PLAYER_STATS& operator=(const PLAYER_STATS& other);
    void Reset() override;

    CStatisticEntry* m_pBufferingMode = nullptr;
};

class SOURCE_STATS : public STATS {
public:
    SOURCE_STATS(IUnknown* pContext, uint32_t ulRegistryId);
    ~SOURCE_STATS() override;
    SOURCE_STATS& operator=(const SOURCE_STATS& other);
    void Reset() override;

    CStatisticEntry* m_pTransportMode = nullptr;
    CStatisticEntry* m_pBufferingMode = nullptr;
    CStatisticEntry* m_pSourceName = nullptr;
    CStatisticEntry* m_pServerInfo = nullptr;
    CStatisticEntry* m_pProtocolVersion = nullptr;
    CStatisticEntry* m_pProtocol = nullptr;
    CStatisticEntry* m_pTitle = nullptr;
    CStatisticEntry* m_pAuthor = nullptr;
    CStatisticEntry* m_pCopyright = nullptr;
    CStatisticEntry* m_pAbstract = nullptr;
    CStatisticEntry* m_pDescription = nullptr;
    CStatisticEntry* m_pKeywords = nullptr;
};

class STREAM_STATS : public STATS {
public:
    STREAM_STATS(IUnknown* pContext, uint32_t ulRegistryId);
    ~STREAM_STATS() override;
    // Copies the MIME type, not the renderer composite.
    STREAM_STATS& operator=(const STREAM_STATS& other);
    void Reset() override;

    CStatisticEntry* m_pRenderer = nullptr;
    CStatisticEntry* m_pMimeType = nullptr;
};
