// Stream compatibility, image-map spans and rule-book rewriting of Kaldor headers: free
// functions over the records, used by the file format and by the audio renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"

// QZR_OK when the second stream header can continue the stream of the first.
QZRESULT VerifyKDStreamCompatibility(IQZValues* pHeader1, IQZValues* pHeader2);
// QZR_OK when the two type-specific data blocks describe the same encoding.
QZRESULT CompareKDOpaqueData(IQZBuffer* pData1, IQZBuffer* pData2, IQZBuffer* pMimeType);
// The span (ms) of an image-map packet; 0xFFFFFFFF without regions.
uint32_t KaldorImageMapDuration(const uint8_t* pData, uint32_t ulLength);
// "StreamNBandwidth" becomes "StreamjBandwidth", j the index of the first logical stream
// whose own stream number is N (the count when none is).
std::string KaldorFixupRuleBook(const std::string& text, const std::vector<uint16_t>& logicalStreamNumbers);
// "AcceptMetaInfo": a comma-separated list of meta value names, "*" for all of them (it ends
// the list). Copies the named meta values into the file header, each as a text when it is one,
// else as a number, else as a buffer.
bool KaldorMetaListWantsAll(const std::string& list);
void KaldorCopyMetaValues(IQZValues* pFileHeader, IQZValues* pMeta, const std::string& list);
