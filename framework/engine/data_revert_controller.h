// Undoes a server's conversion of a presentation for transport, for a network source's
// protocol adapter. Stream headers of a MIME type beginning "application/vnd.tq.dataconvert."
// name the conversion; a reverter plug-in for it (found through the context's plug-in
// handler) restores the file header and every stream header, one at a time and in order,
// from the packed headers they carry, exchanges control data with the server, and reverts
// every data packet before it goes on down the packet path, in arrival order. Other headers,
// and every header when no reverter is found, are handed back unchanged. Engine thread; no
// lock of its own; the count is atomic.
#pragma once

#include <cstdint>

#include "framework/engine/data_revert_interfaces.h"
#include "framework/runtime/qz_plugin2_handler_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class DataRevertController final : public IQZDataRevertResponse, public RawPacketFilter {
public:
    // Count 0. Holds the context and its plug-in handler (when it has one).
    explicit DataRevertController(IUnknown* pContext);
    DataRevertController(const DataRevertController&) = delete;
    DataRevertController& operator=(const DataRevertController&) = delete;

    // IQZDataRevertResponse and IUnknown.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // The adapter's callbacks (not held).
    void SetControlResponse(DataRevertControllerResponse* pResponse) { m_pControlResponse = pResponse; }
    // The next stage of the packet path (not held).
    QZRESULT SetFilterResponse(RawPacketFilter* pNext) override;

    // The answer always comes through RevertHeadersDone, at once when nothing is reverted.
    QZRESULT RevertHeaders(IQZValues* pFileHeader, CQZSimpleList* pStreamHeaders, IQZValues* pValues);
    // Control data from the server: to the reverter once it is ready, queued before.
    QZRESULT ControlBufferReady(IQZBuffer* pBuffer);
    // A data packet of the source: through the reverter when there is one.
    QZRESULT FilterPacket(IQZPacket* pPacket) override;
    // Releases the reverter.
    void Done();

    QZRESULT DataRevertInitDone(QZRESULT status) override;
    QZRESULT RevertedFileHeaderReady(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT RevertedStreamHeaderReady(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT RevertedDataReady(QZRESULT status, IQZPacket* pPacket) override;
    // From the reverter: forwarded to the adapter's SendControlBuffer.
    QZRESULT SendControlBuffer(IQZBuffer* pBuffer) override;

    // The entries of a packed header (type, big-endian name length, name, value) as a new
    // property set with one reference; the walk ends at the first entry that does not fit
    // or has an unknown type. String values get a NUL when their bytes lack one.
    IQZValues* InflateConvertHeader(IQZBuffer* pBuffer);

private:
    ~DataRevertController();

    // Hands the headers back unchanged.
    QZRESULT NotReverted(IQZValues* pFileHeader, CQZSimpleList* pStreamHeaders, IQZValues* pValues);
    // The next pending stream header to the reverter; false when none is left.
    bool RevertNextStreamHeader();
    QZRESULT HeadersDone();
    void CleanStreamHeaders();
    static void ReleaseAll(CQZSimpleList& list);

    IUnknown* m_pContext = nullptr;
    IQZPlugin2Handler* m_pPluginHandler = nullptr;
    DataRevertControllerResponse* m_pControlResponse = nullptr;
    IQZDataRevert* m_pReverter = nullptr;
    // IQZValues items, each held.
    CQZSimpleList m_pendingStreamHeaders;
    CQZSimpleList m_revertedStreamHeaders;
    IQZValues* m_pFileHeader = nullptr;
    IQZValues* m_pValues = nullptr;
    IQZValues* m_pCurrentStreamHeader = nullptr;
    RawPacketFilter* m_pFilterResponse = nullptr;
    // IQZPacket items in arrival order, each held.
    CQZSimpleList m_pendingPackets;
    // IQZBuffer items received before the reverter was ready, each held.
    CQZSimpleList m_queuedControlBuffers;
    bool m_bReady = false;
};
