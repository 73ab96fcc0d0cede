// The base of every ASF object class: reference counting, the object header fields and the
// virtual Unpack that reads the object's body; the object factory and the reader of a 24-byte
// object header.
#pragma once

#include <cstdint>

#include "framework/formats/asf/asf_guids.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

inline constexpr uint32_t QZ_ASF_OBJECT_HEADER_SIZE = 24;

class CQZASFObject : public IUnknown, public CQZBaseCountingObject {
public:
    CQZASFObject() = default;
    ~CQZASFObject() override = default;
    CQZASFObject(const CQZASFObject&) = delete;
    CQZASFObject& operator=(const CQZASFObject&) = delete;

    // IUnknown alone.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Reads the object's body from the bytes; the object keeps what it read before a failure.
    virtual QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) = 0;
    // A diagnostic hook; nothing reads a description.
    virtual void LogInfo() {}

    // QZR_FAIL for a size of 0 or a null out pointer; QZR_IGNORE (and no object) for a type
    // without a class; else the new object with one reference for the caller.
    static QZRESULT CreateASFObject(uint32_t ulType, uint64_t ullSize, uint64_t ullOffset, CQZASFObject** ppObject);

    QZ_ASF_Object_Type m_ulObjectType = QZ_ASF_Object_Unknown;
    // Header included, as the object header gives it.
    uint64_t m_ullObjectSize = 0;
    // File position of the object's first header byte.
    uint64_t m_ullObjectOffset = 0;
};

// Reads the GUID (mapped to its object type, 0 when unknown) and the 64-bit size of an object
// header. QZR_FAIL for null pointers or fewer than 24 bytes.
QZRESULT UnpackASFObjectHeader(const uint8_t* pData, uint32_t ulLength, uint32_t* pulType, uint64_t* pullSize);
