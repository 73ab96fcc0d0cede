// Helpers of the ASF tests: a context whose class factory is the runtime's, buffers holding
// writer-made bytes, and the object factory over a writer-made object.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/formats/asf/asf_object.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/qz_buffer.h"
#include "tests/support/asf_writer.h"

// The runtime's class factory, which answers IQZCommonClassFactory itself, serves as context.
class AsfTestContext {
public:
    AsfTestContext() : m_pFactory(new QZCommonClassFactory(nullptr)) { m_pFactory->AddRef(); }
    ~AsfTestContext()
    {
        m_pFactory->Close();
        m_pFactory->Release();
    }
    AsfTestContext(const AsfTestContext&) = delete;
    AsfTestContext& operator=(const AsfTestContext&) = delete;
    IUnknown* Get() const { return m_pFactory; }

private:
    QZCommonClassFactory* m_pFactory;
};

// A buffer with a copy of the bytes and one reference for the caller.
inline IQZBuffer* AsfTestBuffer(const AsfByteVector& bytes)
{
    auto* pBuffer = new CQZBuffer(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), false);
    pBuffer->AddRef();
    return pBuffer;
}

// Holds one reference on an object and releases it at the end.
template <class T>
class AsfTestRef {
public:
    explicit AsfTestRef(T* p = nullptr) : m_p(p) {}
    ~AsfTestRef()
    {
        if (m_p)
            m_p->Release();
    }
    AsfTestRef(const AsfTestRef&) = delete;
    AsfTestRef& operator=(const AsfTestRef&) = delete;
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    T** Out() { return &m_p; }

private:
    T* m_p;
};

// Reads the object header of a writer-made object, makes the object and unpacks the body the
// reader would give it (the fixed part for the header, header extension and data objects).
struct AsfTestObject {
    QZRESULT created = QZR_FAIL;
    QZRESULT unpacked = QZR_FAIL;
    CQZASFObject* object = nullptr;

    explicit AsfTestObject(const AsfByteVector& bytes, uint64_t ullOffset = 0)
    {
        uint32_t ulType = 0;
        uint64_t ullSize = 0;
        if (UnpackASFObjectHeader(bytes.data(), uint32_t(bytes.size()), &ulType, &ullSize) != QZR_OK)
            return;
        created = CQZASFObject::CreateASFObject(ulType, ullSize, ullOffset, &object);
        if (created != QZR_OK)
            return;
        uint32_t ulBody = uint32_t(bytes.size() - QZ_ASF_OBJECT_HEADER_SIZE);
        if (ulType == QZ_ASF_Header_Object)
            ulBody = std::min<uint32_t>(ulBody, 6);
        else if (ulType == QZ_ASF_Header_Extension_Object)
            ulBody = std::min<uint32_t>(ulBody, 22);
        else if (ulType == QZ_ASF_Data_Object)
            ulBody = std::min<uint32_t>(ulBody, 26);
        unpacked = object->Unpack(bytes.data() + QZ_ASF_OBJECT_HEADER_SIZE, ulBody);
    }
    ~AsfTestObject()
    {
        if (object)
            object->Release();
    }
    AsfTestObject(const AsfTestObject&) = delete;
    AsfTestObject& operator=(const AsfTestObject&) = delete;

    template <class T>
    T* As() const
    {
        return dynamic_cast<T*>(object);
    }
};
