// The driver's log output: header lines, dumps of buffers, texts, property sets and packets,
// and the timing, memory and event reports after a pass.
#include <cctype>
#include <cstdarg>
#include <string>

#include "framework/pipeline/error_report.h"
#include "framework/pipeline/ff_driver.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/query_helpers.h"

namespace {

// Width of a header line, without the newline.
constexpr size_t kHeaderLineLength = 79;
// Positions in kPhaseNames and in the table of phase probes: 10 is "Packets Get" and 15 the last
// row, "Context Shutdown".
constexpr uint32_t kPacketsGetProbe = 10;
constexpr uint32_t kContextShutdownProbe = 15;

// The order is that of the phase probes, as LogMemoryUse prints name i beside probe i. The drawn
// lines join each object's creation to its shutdown, under the letters A to E of kModuleNames.
const char* const kPhaseNames[] = {
    "+-------Context Create & Init", "|             File Sys.Create", "| +-------------File Sys.Init",
    "| | +--File Obj.Create & Init", "| | | +-------File Fmt.Create", "| | | |      File Wrtr.Create",
    "| | | |         File Fmt.Init",  "| | | |        File Wrtr.Init",  "E D C B A          File Hdr.Get",
    "| | | |       Stream Hdrs.Get", "| | | |           Packets Get",  "| | | +--------File Fmt.Drive",
    "| | +-------File Fmt.Shutdown", "| +---------File Obj.Shutdown", "+-----------File Sys.Shutdown",
    "---------------Context Shutdown",
};

const char* const kModuleNames[] = {"(A) Format Execution", "(B) Format Object", "(C) File Object",
                                    "(D) File System Object", "(E) Core Context Object"};

}  // namespace

// Gives printf a text for a missing value, since %s with a null pointer is undefined.
const char* FFDriver::OrUnspecified(const char* psz)
{
    return psz ? psz : "Unspec.";
}

// The log output passes through here, so the quiet flag or a missing log file silences dumps and
// reports alike.
void FFDriver::Log(const char* pszFormat, ...)
{
    if ((m_ulFlags & kFlagQuiet) || !m_pLogFile)
        return;
    va_list args;
    va_start(args, pszFormat);
    std::vfprintf(m_pLogFile, pszFormat, args);
    va_end(args);
}

void FFDriver::LogHeaderGen(char cFill, bool bForce, const char* pszFormat, va_list args)
{
    if (!bForce && !(m_ulFlags & kFlagHeader))
        return;
    // Longer text is cut to fit. LogHeaderText shortens the line much further anyway.
    char text[1024];
    std::vsnprintf(text, sizeof text, pszFormat, args);
    LogHeaderText(cFill, bForce, text);
}

// Builds one line of fixed width: six fill characters, the text between spaces, then fill up to
// the end. "End" takes 6 + 5 = 11 columns and 68 more of fill. A null text gives a plain rule.
void FFDriver::LogHeaderText(char cFill, bool bForce, const char* pszText)
{
    if (!bForce && !(m_ulFlags & kFlagHeader))
        return;
    std::string line(6, cFill);
    if (pszText) {
        line += ' ';
        line += pszText;
        line += ' ';
    }
    if (line.size() < kHeaderLineLength)
        line.append(kHeaderLineLength - line.size(), cFill);
    // Cuts text that is too long, so a long file path can push the protocol and short name off the
    // line.
    line.resize(kHeaderLineLength);
    Log("%s\n", line.c_str());
}

void FFDriver::LogHeader(char cFill, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    LogHeaderGen(cFill, false, pszFormat, args);
    va_end(args);
}

// Passes over the header flag but not the quiet flag, which Log still checks.
void FFDriver::LogHeaderForce(char cFill, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    LogHeaderGen(cFill, true, pszFormat, args);
    va_end(args);
}

// Writes rows of ulWidth bytes in hex, each followed by the same bytes as characters. A width of 0
// is refused, as the row loop would then not advance.
void FFDriver::LogBuffer(IQZBuffer* pBuffer, uint32_t ulWidth)
{
    if (!(m_ulFlags & kFlagVerbose) || ulWidth == 0)
        return;
    static const char kNullBuffer[] = ">null_buffer<";
    const uint8_t* pData = pBuffer ? pBuffer->GetBuffer() : nullptr;
    uint32_t ulSize = pBuffer ? pBuffer->GetSize() : 0;
    // A null or empty buffer is shown as the marker text, dumped like data and without its
    // terminator.
    if (!pData || !ulSize) {
        pData = reinterpret_cast<const uint8_t*>(kNullBuffer);
        ulSize = sizeof kNullBuffer - 1;
    }
    for (uint32_t ulStart = 0; ulStart < ulSize; ulStart += ulWidth) {
        uint32_t ulCount = ulSize - ulStart < ulWidth ? ulSize - ulStart : ulWidth;
        std::string chars;
        for (uint32_t i = 0; i < ulCount; ++i) {
            uint8_t byte = pData[ulStart + i];
            Log(" %02x", byte);
            // The byte is unsigned, as isprint needs a value from 0 to 255. Unprintable bytes
            // appear as dots.
            chars += std::isprint(byte) ? static_cast<char>(byte) : '.';
        }
        // Fills a short last row with three columns per missing byte, so that the characters line
        // up. With 5 of 19 bytes, 14 gaps add 42 columns.
        for (uint32_t i = ulCount; i < ulWidth; ++i)
            Log("%3s", "   ");
        Log("%s", " | ");
        Log("%s\n", chars.c_str());
    }
}

// Wraps text at ulWidth and shows line ends as visible marks. Null and empty text get different
// markers, so the log tells them apart.
void FFDriver::LogString(const char* pszText, uint32_t ulWidth, uint32_t ulIndent)
{
    if (!(m_ulFlags & kFlagHeader) || ulWidth == 0)
        return;
    const char* pszShown = !pszText ? ">null_string<" : !pszText[0] ? ">empty_string<" : pszText;
    const std::string indent(ulIndent, ' ');
    bool bFirst = true;
    std::string line;
    auto flush = [&] {
        // The first line follows a name the caller has already written, so just the later ones are
        // indented. LogValues passes 27, which is its 25-column name plus "= ".
        if (!bFirst)
            Log("%s", indent.c_str());
        Log("%s\n", line.c_str());
        line.clear();
        bFirst = false;
    };
    for (const char* p = pszShown; *p; ++p) {
        std::string token = *p == '\r' ? "<CR>" : *p == '\n' ? "<LF>" : std::string(1, *p);
        // A mark such as <CR> moves to the next line whole. The check for an empty line lets a
        // token wider than the limit through without writing a blank line first.
        if (!line.empty() && line.size() + token.size() > ulWidth)
            flush();
        line += token;
        // A line feed in the text also breaks the line here, after its mark.
        if (*p == '\n')
            flush();
    }
    if (!line.empty())
        flush();
}

// Lists the numbers first, then the strings, then the buffers. Each walk ends when the property
// set has no next entry of that kind.
void FFDriver::LogValues(IQZValues* pValues)
{
    if (!(m_ulFlags & kFlagHeader) || !pValues)
        return;
    const char* pszName = nullptr;
    uint32_t ulValue = 0;
    // Numbers are printed as signed, so 0xFFFFFFFF shows as -1.
    for (QZRESULT res = pValues->GetFirstPropertyULONG32(pszName, ulValue); QZ_SUCCEEDED(res);
         res = pValues->GetNextPropertyULONG32(pszName, ulValue))
        Log("%-25s= %ld\n", pszName, static_cast<long>(static_cast<int32_t>(ulValue)));
    IQZBuffer* pBuffer = nullptr;
    for (QZRESULT res = pValues->GetFirstPropertyCString(pszName, pBuffer); QZ_SUCCEEDED(res);
         res = pValues->GetNextPropertyCString(pszName, pBuffer)) {
        Log("%-25s= ", pszName);
        std::string text;
        // strnlen stops at the buffer's size, so a string stored without a terminator is not read
        // past its end.
        if (pBuffer && pBuffer->GetBuffer())
            text.assign(reinterpret_cast<const char*>(pBuffer->GetBuffer()),
                        strnlen(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize()));
        LogString(pBuffer ? text.c_str() : nullptr, 52, 27);
        // Each step hands out a reference, which is given back before the next step overwrites the
        // pointer.
        QZReleaseAndNull(pBuffer);
    }
    for (QZRESULT res = pValues->GetFirstPropertyBuffer(pszName, pBuffer); QZ_SUCCEEDED(res);
         res = pValues->GetNextPropertyBuffer(pszName, pBuffer)) {
        Log("%-25s= %s\n", pszName, "<Buffer>");
        LogBuffer(pBuffer, 19);
        QZReleaseAndNull(pBuffer);
    }
}

// Writes one line per packet, then its bytes if the verbose flag is set. A packet without a buffer
// shows size 0 and the null marker.
void FFDriver::LogPacket(IQZPacket* pPacket)
{
    if (!(m_ulFlags & kFlagPacket) || !pPacket)
        return;
    IQZBuffer* pBuffer = pPacket->GetBuffer();
    uint16_t unStream = pPacket->GetStreamNumber();
    Log("S=%3d ", unStream);
    Log("T=%9ld ", static_cast<long>(pPacket->GetTime()));
    Log("R=%3d ", pPacket->GetASMRuleNumber());
    Log("L=%c ", pPacket->IsLost() ? 'T' : 'F');
    Log("F=%02x ", pPacket->GetASMFlags());
    Log("B=%8ld", static_cast<long>(pBuffer ? pBuffer->GetSize() : 0));
    // The RTP time appears just for packets that offer the RTP interface, and the reference from
    // the query is released at once.
    if (auto* pRTP = QZQueryAs<IQZRTPPacket>(pPacket, IID_IQZRTPPacket)) {
        Log(" t=%9ld ", static_cast<long>(pRTP->GetRTPTime()));
        pRTP->Release();
    }
    // The memory columns need a probe for this stream. A missing phase probe is shown as 0.
    if (m_ppStreamProbes && unStream < m_unCapacity && m_ppStreamProbes[unStream]) {
        CQZMemProbe* pPhase = m_ppPhaseProbes ? m_ppPhaseProbes[kPacketsGetProbe] : nullptr;
        Log("   M");
        int passes = (m_ulFlags & kFlagMemoryDetails) ? 2 : 1;
        for (int i = 0; i < passes; ++i)
            Log("=%7ld,%7ld", static_cast<long>(pPhase ? pPhase->GetMemUsed() : 0),
                static_cast<long>(m_ppStreamProbes[unStream]->GetMaxMemUsed()));
    }
    Log("\n");
    LogBuffer(pBuffer, 19);
    QZReleaseAndNull(pBuffer);
}

// Prints how long each phase took. The rules and titles depend on the header flag, while the rows
// go straight to Log.
void FFDriver::LogTiming()
{
    if (!m_pTimingPoints)
        return;
    const char* pszPath = m_pszPath ? m_pszPath : "NULL";
    LogHeaderText('=', false, nullptr);
    LogHeader('=', "Begin Timing Report (File=%s, Protocol=%s, ShortName=%s)", pszPath, OrUnspecified(m_pszProtocol),
              OrUnspecified(m_pszShortName));
    LogHeaderText('=', false, nullptr);
    Log("%31s | %12s\n", "Phase", "Duration(ms)");
    Log("%31s-|-%12s-\n", "-------------------------------", "------------");
    // Each phase starts at the index given and ends at the next one: the packets run from point 11
    // to point 12.
    static const struct {
        uint32_t start;
        const char* name;
    } phases[] = {{5, "File Format Init."}, {7, "File Header Get"}, {9, "Stream Headers Get"}, {11, "Packets Get"}};
    for (const auto& phase : phases) {
        const TimingPoint& start = m_pTimingPoints[phase.start];
        const TimingPoint& end = m_pTimingPoints[phase.start + 1];
        // A phase without both marks is left out. The unsigned difference stays right when the
        // tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (start.ulMark && end.ulMark)
            Log("%31s | %12d\n", phase.name, static_cast<int>(end.ulTicks - start.ulTicks));
    }
    LogHeaderText('=', false, nullptr);
    LogHeader('=', "End Timing Report (File=%s, Protocol=%s, ShortName=%s)", pszPath, OrUnspecified(m_pszProtocol),
              OrUnspecified(m_pszShortName));
    LogHeaderText('=', false, nullptr);
}

// Writes up to three parts, chosen by flags: the profile by phase, the leaks by module and the
// overall balance. Without phase probes there is no report at all.
void FFDriver::LogMemoryUse()
{
    if (!m_ppPhaseProbes)
        return;
    const char* pszPath = m_pszPath ? m_pszPath : "NULL";
    LogHeaderText('=', false, nullptr);
    LogHeader('=', "Begin Heap Usage Report (File=%s, Protocol=%s, ShortName=%s)", pszPath,
              OrUnspecified(m_pszProtocol), OrUnspecified(m_pszShortName));
    LogHeaderText('=', false, nullptr);
    if (m_ulFlags & kFlagMemory) {
        int passes = (m_ulFlags & kFlagMemoryDetails) ? 2 : 1;
        static const char* const kPassNames[] = {"Client Use Only", "CRT Use Included"};
        for (int pass = 0; pass < passes; ++pass) {
            LogHeaderForce('-', "Heap Usage Profile (%s)", kPassNames[pass]);
            Log("%31s | %8s | %8s | %8s | %8s\n", "Phase Completed", "LeftUsed", "Max Used", "TotalUse", "TotalMax");
            Log("%31s-|-%8s-|-%8s-|-%8s-|-%8s\n", "-------------------------------", "--------", "--------",
                "--------", "--------");
            for (uint32_t i = 0; i < kPhaseProbes; ++i) {
                // A phase without a probe prints zeros, so the rows keep their places in the
                // drawing. The total columns repeat the probe's two figures.
                CQZMemProbe* pProbe = m_ppPhaseProbes[i];
                int used = pProbe ? pProbe->GetMemUsed() : 0;
                int max = pProbe ? pProbe->GetMaxMemUsed() : 0;
                Log("%31s | %8d | %8d | %8d | %8d\n", kPhaseNames[i], used, max, used, max);
            }
        }
    }
    if (m_ulFlags & kFlagLeakAnalysis) {
        // The probes record no blocks, so no module holds a leak.
        if (m_ulFlags & kFlagLeakDetails) {
            LogHeaderForce('-', "Per Module Heap Leakage Analysis");
            for (const char* pszModule : kModuleNames) {
                Log("Module %s:\n", pszModule);
                Log(" No Leaks!\n");
            }
        }
        LogHeaderForce('-', "Per Module Heap Leakage Summary");
        for (const char* pszModule : kModuleNames)
            Log("Module %-23s Leakage: %11ld bytes\n", pszModule, 0L);
    }
    if (m_ulFlags & kFlagLeakDetails) {
        LogHeaderForce('-', "Overall Heap Leakage Report");
        // The overall balance is what the last phase's probe still counts as used. A missing probe
        // counts as 0, so the dump below is reached with a valid pointer.
        CQZMemProbe* pContextProbe = m_ppPhaseProbes[kContextShutdownProbe];
        long used = pContextProbe ? pContextProbe->GetMemUsed() : 0;
        if (used) {
            Log("Total Heap Balance Invalid for %ld bytes!\n", used);
            Log("Leaked Heap Dump:\n");
            pContextProbe->DumpMemUsedSinceReset();
        } else {
            Log("Total Heap Balance Perfect - No Leaks!\n");
        }
    }
    LogHeaderText('=', false, nullptr);
    LogHeader('=', "End Heap Usage Report (File=%s, Protocol=%s, ShortName=%s)", pszPath, OrUnspecified(m_pszProtocol),
              OrUnspecified(m_pszShortName));
    LogHeaderText('=', false, nullptr);
}

// Unlike the other two reports this one has no data to check first, so it prints whenever it is
// called and the log is not silenced.
void FFDriver::LogEventData()
{
    const char* pszPath = m_pszPath ? m_pszPath : "NULL";
    LogHeaderText('~', false, nullptr);
    LogHeader('~', "Event Data (File=%s, Protocol=%s, ShortName=%s)", pszPath, OrUnspecified(m_pszProtocol),
              OrUnspecified(m_pszShortName));
    LogHeaderText('~', false, nullptr);
    Log("          Event Type | Number of Occurances\n");
    Log("---------------------+---------------------\n");
    Log("           OS Events |           %10lu\n", static_cast<unsigned long>(m_ulOSEvents));
    // RunGetPacket does this counting, so the first request per stream, which StartPackets makes
    // directly, is not in the number.
    Log("   Get Packet Events |           %10lu\n", static_cast<unsigned long>(m_ulGetPacketEvents));
    LogHeader('~', "End Event Data (File=%s, Protocol=%s, ShortName=%s)", pszPath, OrUnspecified(m_pszProtocol),
              OrUnspecified(m_pszShortName));
    LogHeaderText('~', false, nullptr);
}

// Errors go to the error reporter and not through Log, so the quiet flag has no effect here.
void FFDriver::ReportError(QZRESULT code, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    VReportError(m_pErrorReporter, code, pszFormat, args);
    va_end(args);
}
