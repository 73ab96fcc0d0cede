// Makes a stream-description object through the registered create entry of the SDP plug-in
// and merges the description a header carries under "SDPData" into that header.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZStreamDescription = {
    0x00001900, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

// Turns a stream description (such as SDP text) into headers, in slot order.
class IQZStreamDescription : public IUnknown {
public:
    // The MIME type of the descriptions the object reads.
    virtual QZRESULT GetStreamDescriptionInfo(const char*& pszMimeType) = 0;
    // The session level first, then one property set per media description; the array is
    // made with array new and each entry carries one reference for the caller.
    virtual QZRESULT GetValues(IQZBuffer* pDescription, uint16_t& usCount, IQZValues**& ppValues) = 0;
    // The description of the headers (file header first), with one reference for the caller.
    virtual QZRESULT GetDescription(uint16_t usCount, IQZValues** ppValues, IQZBuffer*& pDescription) = 0;

protected:
    ~IQZStreamDescription() = default;
};

// The create entry of the SDP plug-in: a new description object with one reference.
using QZStreamDescriptionCreateFunc = QZRESULT (*)(IUnknown** ppObject);

// Installed by the SDP plug-in; null removes it (then no description can be made).
void QZSetStreamDescriptionCreator(QZStreamDescriptionCreateFunc pfCreate);

class QZStreamDescriptionHelper {
public:
    // A stream description initialised with the context (one reference for the caller), or
    // null. The text is not used.
    static IQZStreamDescription* GetInstance(IUnknown* pContext, const char* pszUnused);
    // QZR_INVALID_PARAMETER for a null header, QZR_FAIL without a description object,
    // QZR_OUTOFMEMORY from the parser; other parse failures leave the header unchanged.
    static QZRESULT ParseAndMergeSDPData(IUnknown* pContext, IQZValues* pHeader);
};
