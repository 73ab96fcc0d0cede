// The stages of one frame, in the order the frame loop runs them, and the header parsers.
#pragma once

#include <cstdint>

#include "framework/codecs/audio/aac/aac_bit_reader.h"
#include "framework/codecs/audio/aac/aac_state.h"

// Headers and parameters.
int ewac_UnpackADTSHeader(AACDecoderInstance* inst, AACInputPosition* pos);
int ewac_GetADTSChannelMapping(AACDecoderInstance* inst, AACInputPosition pos);
int ewac_UnpackADIFHeader(AACDecoderInstance* inst, AACInputPosition* pos);
int ewac_SetRawBlockParams(AACDecoderInstance* inst, int copyLast, int nChans, int sampRate, int profile);
void ewac_DecodeProgramConfig(AACBitReader* br, AACProgramConfig* pce);
void ewac_FlushCodec(AACDecoderInstance* inst);

// Syntax elements.
int ewac_DecodeNextElement(AACDecoderInstance* inst, AACInputPosition* pos);
// AACErrSyntaxElement when the coded bands exceed those of the rate.
int ewac_DecodeICSInfo(AACBitReader* br, AACICSInfo* icsInfo, int sampRateIdx);

// Channel stream and spectral tools (ch: channel 0 or 1 of the element).
int ewac_DecodeNoiselessData(AACDecoderInstance* inst, AACInputPosition* pos, int ch);
int ewac_DecodeSpectrumLong(AACWorkState* ws, AACBitReader* br, int ch);
int ewac_DecodeSpectrumShort(AACWorkState* ws, AACBitReader* br, int ch);
int ewac_Dequantize(AACDecoderInstance* inst, int ch);
int ewac_StereoProcess(AACDecoderInstance* inst);
int ewac_PNS(AACDecoderInstance* inst, int ch);
int ewac_TNSFilter(AACDecoderInstance* inst, int ch);

// Filter bank and output.
int ewac_IMDCT(AACDecoderInstance* inst, int ch, int chOut, int16_t* outbuf);
void ewac_DCT4(int tabidx, int32_t* coef, int gb);
void ewac_R4FFT(int tabidx, int32_t* x);
void ewac_DecWindowOverlapNoClip(int32_t* buf0, int32_t* over0, int32_t* out0, int winTypeCurr, int winTypePrev);
void ewac_DecWindowOverlapLongStartNoClip(int32_t* buf0, int32_t* over0, int32_t* out0, int winTypeCurr, int winTypePrev);
void ewac_DecWindowOverlapLongStopNoClip(int32_t* buf0, int32_t* over0, int32_t* out0, int winTypeCurr, int winTypePrev);
void ewac_DecWindowOverlapShortNoClip(int32_t* buf0, int32_t* over0, int32_t* out0, int winTypeCurr, int winTypePrev);
int16_t ewac_ClipToPCM(int32_t raw);

// The SBR seam.
int ewac_InitSBR(AACDecoderInstance* inst);
void ewac_FreeSBR(AACDecoderInstance* inst);
void ewac_FlushCodecSBR(AACDecoderInstance* inst);
int ewac_SBRDataAccepted(int fillExtType);
int ewac_DecodeSBRBitstream(AACDecoderInstance* inst, int chBase);
int ewac_DecodeSBRData(AACDecoderInstance* inst, int chBase, int16_t* outbuf);
