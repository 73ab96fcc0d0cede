// The content tests of the file-type recognizer: each looks at the first bytes of a file and
// answers a score from 0 (not this type) to 100 (certainly this type). None reads past the
// data it is given; data too short for a test does not match it.
#pragma once

#include <cstdint>

namespace qz_file_type {

uint32_t IsKDFile(const uint8_t* pData, uint32_t ulLength);
uint32_t IsMP3File(const uint8_t* pData, uint32_t ulLength);
uint32_t IsAACFile(const uint8_t* pData, uint32_t ulLength);
uint32_t IsQuickTimeFile(const uint8_t* pData, uint32_t ulLength);
uint32_t IsAVIFile(const uint8_t* pData, uint32_t ulLength);
uint32_t IsWMFile(const uint8_t* pData, uint32_t ulLength);
uint32_t IsOGGFile(const uint8_t* pData, uint32_t ulLength);
uint32_t IsAPEFile(const uint8_t* pData, uint32_t ulLength);
uint32_t IsFLACFile(const uint8_t* pData, uint32_t ulLength);
uint32_t IsAMRFile(const uint8_t* pData, uint32_t ulLength);
uint32_t IsMPEGFile(const uint8_t* pData, uint32_t ulLength);
uint32_t IsMKVFile(const uint8_t* pData, uint32_t ulLength);
uint32_t IsFLVFile(const uint8_t* pData, uint32_t ulLength);
uint32_t IsWAVEFile(const uint8_t* pData, uint32_t ulLength);
uint32_t IsMPEG2TSFile(const uint8_t* pData, uint32_t ulLength);
uint32_t IsMIDIFile(const uint8_t* pData, uint32_t ulLength);
uint32_t IsAUFile(const uint8_t* pData, uint32_t ulLength);
uint32_t IsAIFFFile(const uint8_t* pData, uint32_t ulLength);
uint32_t IsSDPFile(const uint8_t* pData, uint32_t ulLength);

} // namespace qz_file_type
