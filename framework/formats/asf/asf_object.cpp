#include "framework/formats/asf/asf_object.h"

#include "framework/runtime/packing.h"

QZRESULT CQZASFObject::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZInterfaceEntry{&IID_IUnknown, static_cast<IUnknown*>(this)}};
    return QIFind(entries, iid, out);
}

QZRESULT UnpackASFObjectHeader(const uint8_t* pData, uint32_t ulLength, uint32_t* pulType, uint64_t* pullSize)
{
    if (!pData || !pulType || !pullSize || ulLength < QZ_ASF_OBJECT_HEADER_SIZE)
        return QZR_FAIL;
    QZASFGUID guid;
    UnpackGUIDLE(pData, ulLength, &guid);
    *pulType = CQZASFGUIDEnumMap::MapObjectGUIDToEnum(guid);
    return UnpackUINT64LE(pData + 16, ulLength - 16, pullSize);
}
