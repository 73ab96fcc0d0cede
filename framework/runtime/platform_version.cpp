/*
 * Supplies a fixed platform record and renders any record as the client name, with the platform
 * and processor codes turned into words by two lookup functions. A caller without a record gets
 * the fixed one.
 */
#include "framework/runtime/platform_version.h"

#include "framework/runtime/text_helpers.h"

namespace {

// Codes are compared whole, not as bit flags, so 3 gives UNK rather than a mix of 1 and 2.
const char* PlatformName(uint32_t code)
{
    switch (code) {
    case 1: return "Win16";
    case 2: return "Win32S";
    case 4: return "Win95";
    case 8: return "WinNT";
    case 16: return "MacOT";
    case 32: return "MacTCP";
    case 64: return "Linux";
    case 128: return "Solaris";
    case 256: return "Irix";
    case 512: return "SunOS";
    case 1024: return "Win98";
    case 4096: return "Symbian";
    case 0x4000: return "MacOSX";
    default: return "UNK";
    }
}

const char* ProcessorName(uint32_t code)
{
    // The signed view lets the -2 label match a stored 0xFFFFFFFE.
    switch (static_cast<int32_t>(code)) {
    case 1: return "486";
    case 2: return "586";
    case 4: return "686";
    case 5: return "PentiumIIIPlus";
    case 8: return "PPC";
    case 16: return "68K";
    case 32: return "Alpha";
    case 64: return "Mips";
    case 128: return "Sparc";
    case 256: return "ARM";
    case 512: return "SymbianEmulator";
    case -2: return "SLOW";
    default: return "UNK";
    }
}

} // namespace

uint32_t QZGetWinVer(_QZVERSIONINFO* info)
{
    if (info)
        *info = _QZVERSIONINFO{0, 0, 0, QZ_PLATFORM_MACOSX, 8, 0};
    return QZ_PLATFORM_MACOSX;
}

const char* QZGetVerEncodedName(const _QZVERSIONINFO* info, const char* product, const char* version,
                                const char* language, const char* distribution)
{
    static char text[128];
    _QZVERSIONINFO own;
    if (!info) {
        QZGetWinVer(&own);
        info = &own;
    }
    // The text does not follow the parameter order: version comes before product, and distribution
    // before language. The suffix appears only when bFPUPresent is zero.
    SafeSprintf(text, sizeof text, "%s_%d.%d_%s_%s_%s_%s_%s%s", PlatformName(info->dwPlatformId), info->wMajorVersion,
                info->wMinorVersion, version, product, distribution, language, ProcessorName(info->dwMachineType),
                info->bFPUPresent ? "" : "_No-FPU");
    return text;
}
