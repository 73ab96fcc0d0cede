// Colour-converter access of sites and surfaces: the converter library's entry points held in
// one table, so that a missing entry makes its operation do nothing; and the order in which
// the output formats of a YUV input are tried for an overlay.
#pragma once

#include <cstdint>

#include "framework/colorconvert/colorcvt.h"
#include "framework/runtime/unknown.h"

class ColorFuncAccess {
public:
    explicit ColorFuncAccess(IUnknown* pContext);
    ColorFuncAccess(const ColorFuncAccess&) = delete;
    ColorFuncAccess& operator=(const ColorFuncAccess&) = delete;
    virtual ~ColorFuncAccess();

    // Result of the converter (0 converted, 1 or -1 not), or -1 when the pair has none.
    virtual int ColorConvert(long outCID, uint8_t* dst, int dstWidth, int dstHeight, int dstPitch, int dstX, int dstY,
                             int dstDX, int dstDY, long inCID, uint8_t* src, int srcWidth, int srcHeight, int srcPitch,
                             int srcX, int srcY, int srcDX, int srcDY);
    virtual int ColorConvert2(long outCID, uint8_t* dst, int dstWidth, int dstHeight, int dstPitch, int dstX, int dstY,
                              int dstDX, int dstDY, long inCID, uint8_t* y, uint8_t* u, uint8_t* v, int srcWidth,
                              int srcHeight, int yPitch, int uPitch, int vPitch, int srcX, int srcY, int srcDX,
                              int srcDY);
    virtual void Terminate() {}

    void InitColorConverter();
    void SetColorAdjustments(float brightness, float contrast, float saturation, float hue);
    void GetColorAdjustments(float* brightness, float* contrast, float* saturation, float* hue);
    // The converter's answer; 0 without the entry.
    int32_t SetSharpnessAdjustments(float sharpness, int16_t expand);
    void GetSharpnessAdjustments(float* sharpness, int16_t* expand);
    void Enhance(uint8_t* plane, long height, long width, long pitch, float sharpness);
    void EnhanceUniform(uint8_t* plane, long height, long width, long pitch, float sharpness);
    bool CheckColorConverter(long inCID, long outCID);
    // Blends a YUVA picture (second) over an I420 one (first) into the third: 0 blended,
    // -1 refused; QZR_FAIL when the converter library has no such blend.
    int I420andYUVA(uint8_t* pixels1, int width1, int height1, int pitch1, int x1, int y1, uint8_t* pixels2,
                    int width2, int height2, int pitch2, int x2, int y2, uint8_t* pixels3, int width3, int height3,
                    int pitch3, int x3, int y3, int dx, int dy, int flag);

private:
    using I420andYUVAFunc = decltype(&COLORCVT_I420andYUVA);

    uint8_t* m_pBuffer = nullptr;
    IUnknown* m_pContext = nullptr;
    decltype(&COLORCVT_GetQZColorGUID) m_fpGetQZColorGUID = nullptr;
    decltype(&COLORCVT_InitColorConverter) m_fpInitColorConverter = nullptr;
    decltype(&COLORCVT_SetColorAdjustments) m_fpSetColorAdjustments = nullptr;
    decltype(&COLORCVT_GetColorAdjustments) m_fpGetColorAdjustments = nullptr;
    decltype(&COLORCVT_SuggestRGB8Palette) m_fpSuggestRGB8Palette = nullptr;
    decltype(&COLORCVT_SetRGB8Palette) m_fpSetRGB8Palette = nullptr;
    decltype(&COLORCVT_SetSharpnessAdjustments) m_fpSetSharpnessAdjustments = nullptr;
    decltype(&COLORCVT_GetSharpnessAdjustments) m_fpGetSharpnessAdjustments = nullptr;
    decltype(&COLORCVT_ConvertRGBtoYUV) m_fpConvertRGBtoYUV = nullptr;
    I420andYUVAFunc m_fpI420andYUVA = nullptr;
    void (*m_fpReserved)() = nullptr;
    decltype(&COLORCVT_ConvertYUVtoRGB) m_fpConvertYUVtoRGB = nullptr;
    decltype(&COLORCVT_Enhance) m_fpEnhance = nullptr;
    decltype(&COLORCVT_EnhanceUniform) m_fpEnhanceUniform = nullptr;
    decltype(&COLORCVT_ConvertRGB24toXRGB) m_fpConvertRGB24toXRGB = nullptr;
    decltype(&COLORCVT_ScanCompatibleColorFormats) m_fpScanCompatibleColorFormats = nullptr;
    decltype(&COLORCVT_ScanAllCompatibleColorFormats) m_fpScanAllCompatibleColorFormats = nullptr;
    decltype(&COLORCVT_GetColorConverter) m_fpGetColorConverter = nullptr;
    decltype(&COLORCVT_GetColorConverter2) m_fpGetColorConverter2 = nullptr;
};

// For each YUV input format, the output formats to try, best first.
class CYUVInputFormatMngr {
public:
    static constexpr int kMaxRecords = 12;
    static constexpr int kMaxOutputs = 8;

    CYUVInputFormatMngr();
    virtual ~CYUVInputFormatMngr() = default;

    // Restores the input's default list and answers its length; the number of records when
    // the input has none.
    virtual int SetDefaultOutputPriority(int inputCID);
    // Copies up to 8 entries over the front of the input's list; entries past them stay.
    void SetOutputPriority(int inputCID, const int* list, int n);
    // The index-th output of the input; -1 for no record or an index out of range.
    int GetOutputFormat(int inputCID, int index) const;
    bool IsFormatSupported(int inputCID) const;

private:
    struct Record {
        int32_t inputCID;
        int32_t count;
        int32_t outputs[kMaxOutputs];
    };
    Record* Find(int inputCID);
    const Record* Find(int inputCID) const;

    Record m_records[kMaxRecords] = {};
    int m_nRecords = 0;
};
