// Small buffer helpers: making sure a buffer's bytes form a C string, reporting a missing
// component to the context's upgrade collection, and reading a binary record set of named
// values.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

// A collection of components the context is asked to provide. Nothing in the system
// implements it; contexts may.
class IQZUpgradeCollection : public IUnknown {
public:
    virtual QZRESULT Add(uint32_t ulKind, IQZBuffer* pName, uint32_t ulFirst, uint32_t ulSecond) = 0;

protected:
    ~IQZUpgradeCollection() = default;
};

inline constexpr GUID IID_IQZUpgradeCollection = {
    0xA5149CA2, 0x19E4, 0x4E14, {0xB0, 0xB5, 0x7C, 0x28, 0x7B, 0xC9, 0x66, 0x49}};

namespace PXUtilities {

// The same buffer (a new reference) when its last byte is NUL, else a new buffer of its
// bytes and a NUL made through the context's class factory.
QZRESULT GetNullTerminatedBuffer(IUnknown* pContext, IQZBuffer* pBuffer, IQZBuffer*& pOut);

}  // namespace PXUtilities

// Adds the component name (kind 0) to the context's upgrade collection; QZR_FAIL for an
// empty name or a context without a collection or class factory.
QZRESULT AddToAutoUpgradeCollection(const char* pszComponent, IUnknown* pContext);

namespace PackedValues {

// Reads a record set (all numbers big-endian): a 4-byte tag copied to pTag, 4 bytes not
// read, a 4-byte record count, then records of a kind byte (0 number, 1 or 2 string), a
// name length n and n name bytes ending in a NUL, a 2-byte value length v and v value
// bytes. Numbers are set with SetPropertyULONG32; strings, when a class factory is given,
// as buffers with SetPropertyCString; other kinds are skipped. A set or record that runs
// past ulLength, or a name without its NUL, answers QZR_FAIL; values stored before stay.
QZRESULT unpack(uint8_t* pTag, const uint8_t* pData, uint32_t ulLength, IQZValues* pValues,
                IQZCommonClassFactory* pFactory);

}  // namespace PackedValues
