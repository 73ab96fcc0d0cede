// Pieces shared by the decode-only stages: option bits, the one-stream file header they send,
// the report of a plug-in that could not be found or started, property look-ups across the
// input headers and the renderer, and the packets they make.
#pragma once

#include <cstdint>
#include <string>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_values_interfaces.h"

// The option's bit: present and non-zero sets it, anything else clears it.
bool OptionBit(IQZValues* pOptions, const char* pszName);

// A new header holding "StreamCount" 1, "IsTessolanDataType" 0, the known metadata of the
// input and its "AudioFormat" when it has one.
QZRESULT MakeOneStreamFileHeader(IQZValues* pInput, IUnknown* pContext, IQZValues*& pOut);

// Reports "Failed to <word> <what> for Stream Mime-Type: <mime>" with severity 3; nothing
// without an error sink.
void ReportPluginFailure(IQZErrorMessages* pErrors, QZRESULT code, const char* pszWhat, const char* pszWord,
                         const std::string& mime);

// Copies the property from the first of the file header, the stream header and the
// renderer's own values that has it; the target stays unchanged when none has.
void CopySourcePropertyCString(IQZValues* pTarget, const char* pszName, IQZValues* pFileHeader,
                               IQZValues* pStreamHeader, IUnknown* pRenderer);
void CopySourcePropertyULONG32(IQZValues* pTarget, const char* pszName, IQZValues* pFileHeader,
                               IQZValues* pStreamHeader, IUnknown* pRenderer);

// A packet of the buffer made through the class factory, given out held; QZR_FAIL without a
// buffer or a factory.
QZRESULT MakeStagePacket(IQZCommonClassFactory* pFactory, IQZBuffer* pBuffer, uint32_t ulTime, uint16_t unStream,
                         uint8_t unFlags, uint16_t unRule, IQZPacket*& pPacket);

// The ULONG32 property, or the fallback when it is absent.
uint32_t ULONG32Or(IQZValues* pValues, const char* pszName, uint32_t ulFallback);

// The plug-in of the type whose MIME key matches, found through the context's plug-in handler
// and started with the context, given out held. A context without a plug-in handler gives its
// QueryInterface failure unreported; a plug-in not found is reported with "find", one that
// cannot be started with the start word.
QZRESULT FindPluginForMime(IUnknown* pContext, IQZErrorMessages* pErrors, const char* pszWhat, const char* pszType,
                           const char* pszMimeKey, const std::string& mime, const char* pszStartWord,
                           IUnknown*& pInstance);
