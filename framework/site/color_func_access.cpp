/*
 * Forwards colour work to the converter library through function pointers bound once in the
 * constructor, and keeps a ranked list of output formats for each YUV input. A conversion looks up
 * its converter by format pair on each call and runs it at once, so no converter is held between
 * calls. The format manager copies a constant table into its own records when built. Later
 * priority changes edit those records alone, which leaves the table intact for restoring defaults.
 */
#include "framework/site/color_func_access.h"

#include <algorithm>

#include "framework/runtime/qz_result.h"

// Binds every entry except m_fpReserved, which keeps the null from its declaration. The pointer
// kept from QZHeld is given back in the destructor, so the two must stay paired.
ColorFuncAccess::ColorFuncAccess(IUnknown* pContext)
    : m_pContext(QZHeld(pContext)),
      m_fpGetQZColorGUID(&COLORCVT_GetQZColorGUID),
      m_fpInitColorConverter(&COLORCVT_InitColorConverter),
      m_fpSetColorAdjustments(&COLORCVT_SetColorAdjustments),
      m_fpGetColorAdjustments(&COLORCVT_GetColorAdjustments),
      m_fpSuggestRGB8Palette(&COLORCVT_SuggestRGB8Palette),
      m_fpSetRGB8Palette(&COLORCVT_SetRGB8Palette),
      m_fpSetSharpnessAdjustments(&COLORCVT_SetSharpnessAdjustments),
      m_fpGetSharpnessAdjustments(&COLORCVT_GetSharpnessAdjustments),
      m_fpConvertRGBtoYUV(&COLORCVT_ConvertRGBtoYUV),
      m_fpI420andYUVA(&COLORCVT_I420andYUVA),
      m_fpConvertYUVtoRGB(&COLORCVT_ConvertYUVtoRGB),
      m_fpEnhance(&COLORCVT_Enhance),
      m_fpEnhanceUniform(&COLORCVT_EnhanceUniform),
      m_fpConvertRGB24toXRGB(&COLORCVT_ConvertRGB24toXRGB),
      m_fpScanCompatibleColorFormats(&COLORCVT_ScanCompatibleColorFormats),
      m_fpScanAllCompatibleColorFormats(&COLORCVT_ScanAllCompatibleColorFormats),
      m_fpGetColorConverter(&COLORCVT_GetColorConverter),
      m_fpGetColorConverter2(&COLORCVT_GetColorConverter2)
{
}

ColorFuncAccess::~ColorFuncAccess()
{
    // The field starts as null, which delete[] accepts, so no test is needed.
    delete[] m_pBuffer;
    QZReleaseAndNull(m_pContext);
}

int ColorFuncAccess::ColorConvert(long outCID, uint8_t* dst, int dstWidth, int dstHeight, int dstPitch, int dstX,
                                  int dstY, int dstDX, int dstDY, long inCID, uint8_t* src, int srcWidth,
                                  int srcHeight, int srcPitch, int srcX, int srcY, int srcDX, int srcDY)
{
    // The lookup takes the input format first, while this method takes the output first. Both are
    // plain integers, so swapping them would still compile and would ask for the reverse
    // conversion.
    const ConverterFunc convert =
        m_fpGetColorConverter ? m_fpGetColorConverter(static_cast<int32_t>(inCID), static_cast<int32_t>(outCID))
                              : nullptr;
    // Returns before dst is touched. A converter may answer -1 as well, so a caller that must tell
    // the two cases apart asks CheckColorConverter beforehand.
    if (!convert)
        return -1;
    return convert(dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDX, dstDY, src, srcWidth, srcHeight, srcPitch,
                   srcX, srcY, srcDX, srcDY);
}

int ColorFuncAccess::ColorConvert2(long outCID, uint8_t* dst, int dstWidth, int dstHeight, int dstPitch, int dstX,
                                   int dstY, int dstDX, int dstDY, long inCID, uint8_t* y, uint8_t* u, uint8_t* v,
                                   int srcWidth, int srcHeight, int yPitch, int uPitch, int vPitch, int srcX, int srcY,
                                   int srcDX, int srcDY)
{
    // Uses the separate lookup for converters that take three plane pointers. CheckColorConverter
    // consults the other lookup, so its answer says nothing about this one.
    const ConverterFunc2 convert =
        m_fpGetColorConverter2 ? m_fpGetColorConverter2(static_cast<int32_t>(inCID), static_cast<int32_t>(outCID))
                               : nullptr;
    if (!convert)
        return -1;
    return convert(dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDX, dstDY, y, u, v, srcWidth, srcHeight, yPitch,
                   uPitch, vPitch, srcX, srcY, srcDX, srcDY);
}

void ColorFuncAccess::InitColorConverter()
{
    if (m_fpInitColorConverter)
        m_fpInitColorConverter();
}

void ColorFuncAccess::SetColorAdjustments(float brightness, float contrast, float saturation, float hue)
{
    if (m_fpSetColorAdjustments)
        m_fpSetColorAdjustments(brightness, contrast, saturation, hue);
}

void ColorFuncAccess::GetColorAdjustments(float* brightness, float* contrast, float* saturation, float* hue)
{
    if (m_fpGetColorAdjustments)
        m_fpGetColorAdjustments(brightness, contrast, saturation, hue);
}

int32_t ColorFuncAccess::SetSharpnessAdjustments(float sharpness, int16_t expand)
{
    return m_fpSetSharpnessAdjustments ? m_fpSetSharpnessAdjustments(sharpness, expand) : 0;
}

void ColorFuncAccess::GetSharpnessAdjustments(float* sharpness, int16_t* expand)
{
    if (m_fpGetSharpnessAdjustments)
        m_fpGetSharpnessAdjustments(sharpness, expand);
}

void ColorFuncAccess::Enhance(uint8_t* plane, long height, long width, long pitch, float sharpness)
{
    // Height comes before width here, the opposite of the conversion calls.
    if (m_fpEnhance)
        m_fpEnhance(plane, static_cast<int32_t>(height), static_cast<int32_t>(width), static_cast<int32_t>(pitch),
                    sharpness);
}

void ColorFuncAccess::EnhanceUniform(uint8_t* plane, long height, long width, long pitch, float sharpness)
{
    if (m_fpEnhanceUniform)
        m_fpEnhanceUniform(plane, static_cast<int32_t>(height), static_cast<int32_t>(width),
                           static_cast<int32_t>(pitch), sharpness);
}

// Runs the same lookup as ColorConvert without converting anything, so it needs no buffers.
bool ColorFuncAccess::CheckColorConverter(long inCID, long outCID)
{
    return m_fpGetColorConverter &&
           m_fpGetColorConverter(static_cast<int32_t>(inCID), static_cast<int32_t>(outCID)) != nullptr;
}

int ColorFuncAccess::I420andYUVA(uint8_t* pixels1, int width1, int height1, int pitch1, int x1, int y1,
                                 uint8_t* pixels2, int width2, int height2, int pitch2, int x2, int y2,
                                 uint8_t* pixels3, int width3, int height3, int pitch3, int x3, int y3, int dx, int dy,
                                 int flag)
{
    if (!m_fpI420andYUVA)
        return QZR_FAIL;
    return m_fpI420andYUVA(pixels1, width1, height1, pitch1, x1, y1, pixels2, width2, height2, pitch2, x2, y2, pixels3,
                           width3, height3, pitch3, x3, y3, dx, dy, flag);
}

namespace {

// One row of defaults. Only the first count outputs mean anything; aggregate initialisation sets
// the others to zero, as in the CID_YVU9 row with one output and three zeros.
struct YuvOutputDefaults {
    int32_t inputCID;
    int32_t count;
    int32_t outputs[4];
};

// The order within a row is the order of preference. Each input leads its own list except
// CID_XING, which is offered only as other formats. The constructor copies all rows without a
// bounds check, so there may be at most kMaxRecords of them.
constexpr YuvOutputDefaults kYuvOutputDefaults[] = {
    {CID_I420, 4, {CID_I420, CID_YV12, CID_YUY2, CID_UYVY}},
    {CID_YV12, 4, {CID_YV12, CID_I420, CID_YUY2, CID_UYVY}},
    {CID_YVU9, 1, {CID_YVU9}},
    {CID_YUY2, 4, {CID_YUY2, CID_UYVY, CID_YV12, CID_I420}},
    {CID_UYVY, 4, {CID_UYVY, CID_YUY2, CID_YV12, CID_I420}},
    {CID_XING, 3, {CID_YV12, CID_YUY2, CID_UYVY}},
    {CID_NV21, 1, {CID_NV21}},
};

// The result points into the constant table, so it stays valid for the whole run and must not be
// used to change a list.
const YuvOutputDefaults* YuvDefaultsOf(int inputCID)
{
    for (const YuvOutputDefaults& d : kYuvOutputDefaults) {
        if (d.inputCID == inputCID)
            return &d;
    }
    return nullptr;
}

}  // namespace

// This is the only place where records are added, so m_nRecords stays at 7 afterwards. Output
// slots past a row's count keep the zeros that m_records starts with.
CYUVInputFormatMngr::CYUVInputFormatMngr()
{
    for (const YuvOutputDefaults& d : kYuvOutputDefaults) {
        Record& record = m_records[m_nRecords++];
        record.inputCID = d.inputCID;
        record.count = d.count;
        std::copy(d.outputs, d.outputs + d.count, record.outputs);
    }
}

CYUVInputFormatMngr::Record* CYUVInputFormatMngr::Find(int inputCID)
{
    // Stops at m_nRecords because the unused records hold inputCID 0 and would otherwise match a
    // search for 0.
    for (int i = 0; i < m_nRecords; ++i) {
        if (m_records[i].inputCID == inputCID)
            return &m_records[i];
    }
    return nullptr;
}

const CYUVInputFormatMngr::Record* CYUVInputFormatMngr::Find(int inputCID) const
{
    // Casting const away is sound because the other overload only reads, and the result becomes
    // const again on return.
    return const_cast<CYUVInputFormatMngr*>(this)->Find(inputCID);
}

int CYUVInputFormatMngr::SetDefaultOutputPriority(int inputCID)
{
    Record* record = Find(inputCID);
    const YuvOutputDefaults* defaults = YuvDefaultsOf(inputCID);
    // The longest default list has 4 entries, so the 7 answered for an unknown input cannot be
    // mistaken for a list length.
    if (!record || !defaults)
        return m_nRecords;
    // Clears all 8 slots first, so that entries left by a longer custom list do not survive behind
    // the shorter default one.
    std::fill(std::begin(record->outputs), std::end(record->outputs), 0);
    std::copy(defaults->outputs, defaults->outputs + defaults->count, record->outputs);
    record->count = defaults->count;
    return record->count;
}

void CYUVInputFormatMngr::SetOutputPriority(int inputCID, const int* list, int n)
{
    Record* record = Find(inputCID);
    // A count of zero or less changes nothing, so a list cannot be emptied this way.
    if (!record || !list || n <= 0)
        return;
    // Caps the copy at the record's array size: with n = 10, only the first 8 entries are taken.
    const int taken = std::min(n, kMaxOutputs);
    std::copy(list, list + taken, record->outputs);
    // The count can grow but never shrink. One entry written over a list of four gives max(1, 4) =
    // 4, and the old entries 1 to 3 stay, even if one now repeats the new first entry. The cast
    // gives std::max two arguments of the same type.
    record->count = std::max(taken, static_cast<int>(record->count));
}

int CYUVInputFormatMngr::GetOutputFormat(int inputCID, int index) const
{
    const Record* record = Find(inputCID);
    // Tests against count rather than the array size, so the zeros behind a short list are never
    // handed out as formats.
    if (!record || index < 0 || index >= record->count)
        return -1;
    return record->outputs[index];
}

bool CYUVInputFormatMngr::IsFormatSupported(int inputCID) const
{
    const Record* record = Find(inputCID);
    return record && record->count != 0;
}
