// A renderer (IQZPlugin and IQZRenderer) that answers every call with QZR_OK and does
// nothing: the base of test and benchmark renderers that watch only some of their calls. It
// reports the MIME types it is given and the display flags the test sets. Header-only.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_renderer_interfaces.h"
#include "tests/support/plugin_info_stand_in.h"

namespace engine_test {

class QuietRenderer : public IQZPlugin, public IQZRenderer {
public:
    // The null-terminated list is not copied.
    explicit QuietRenderer(const char** ppMimeTypes = nullptr) : m_ppMimeTypes(ppMimeTypes) {}
    virtual ~QuietRenderer() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IQZPlugin*>(this)}, QZ_QI_ENTRY(IQZPlugin),
                                      QZ_QI_ENTRY(IQZRenderer)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    IUnknown* AsUnknown() { return static_cast<IQZPlugin*>(this); }

    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown*) override { return QZR_OK; }
    QZRESULT GetRendererInfo(const char**& ppMimeTypes, uint32_t&) override
    {
        ppMimeTypes = m_ppMimeTypes;
        return QZR_OK;
    }
    QZRESULT StartStream(IQZStream*, IUnknown*) override { return QZR_OK; }
    QZRESULT EndStream() override { return QZR_OK; }
    QZRESULT OnHeader(IQZValues*) override { return QZR_OK; }
    QZRESULT OnPacket(IQZPacket*, int32_t) override { return QZR_OK; }
    QZRESULT OnTimeSync(uint32_t) override { return QZR_OK; }
    QZRESULT OnPreSeek(uint32_t, uint32_t) override { return QZR_OK; }
    QZRESULT OnPostSeek(uint32_t, uint32_t) override { return QZR_OK; }
    QZRESULT OnPause(uint32_t) override { return QZR_OK; }
    QZRESULT OnBegin(uint32_t) override { return QZR_OK; }
    QZRESULT OnBuffering(uint32_t, uint16_t) override { return QZR_OK; }
    QZRESULT GetDisplayType(uint32_t& ulFlags, IQZBuffer*& pBuffer) override
    {
        ulFlags = displayFlags;
        pBuffer = nullptr;
        return QZR_OK;
    }
    QZRESULT OnEndofPackets() override { return QZR_OK; }

    uint32_t displayFlags = 0;

private:
    const char** m_ppMimeTypes;
};

} // namespace engine_test
