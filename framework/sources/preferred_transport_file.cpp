// The transport file of the preferred-transport manager: one TAB-separated record per line,
// two class lines for "localhost" and one line per established entry. Other processes of the
// same user may read and write it at the same time; an exclusive advisory lock is held for
// every read and write.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "framework/runtime/preference_helpers.h"
#include "framework/sources/preferred_transport.h"
#include "platform/foundation/ns_path_utilities.h"

namespace {

constexpr size_t kMaxLineLength = 4096;
constexpr size_t kClassFields = 7;
constexpr size_t kEntryFields = 9;

// The line's fields, or none when the line is a comment, has no TAB or has an empty field at
// its end.
std::vector<std::string> SplitFields(const std::string& line)
{
    if (line.empty() || line[0] == '#' || line[0] == '\r' || line[0] == '\0' || line.find('\t') == std::string::npos)
        return {};
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        if (tab == std::string::npos) {
            std::string last = line.substr(start);
            while (!last.empty() && (last.back() == '\r' || last.back() == '\n'))
                last.pop_back();
            fields.push_back(last);
            return fields;
        }
        if (tab + 1 >= line.size() || line[tab + 1] == '\r' || line[tab + 1] == '\n' || line[tab + 1] == '\0')
            return {};
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

long Number(const std::string& field) { return std::strtol(field.c_str(), nullptr, 10); }

bool WriteAll(int fd, const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

std::string ReadAll(int fd)
{
    std::string text;
    char chunk[4096];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(chunk, static_cast<size_t>(n));
    }
}

// Holds an exclusive lock on the descriptor and closes it when done.
class LockedFile {
public:
    explicit LockedFile(int fd) : m_fd(fd)
    {
        while (m_fd >= 0 && flock(m_fd, LOCK_EX) < 0 && errno == EINTR) {
        }
    }
    ~LockedFile()
    {
        if (m_fd >= 0) {
            flock(m_fd, LOCK_UN);
            close(m_fd);
        }
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

void CQZPreferredTransportManager::ReadTransportFile(const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, next - start);
        start = next;
        // The writer never makes longer lines; such a line is not ours and is skipped.
        if (line.size() > kMaxLineLength)
            continue;
        std::vector<std::string> fields = SplitFields(line);
        if (fields.empty())
            continue;
        if (fields[0] == "localhost") {
            if (fields.size() < kClassFields)
                continue;
            long lClass = Number(fields[1]);
            if (lClass == kClassLocal) {
                m_lLocalClassTransport = static_cast<int32_t>(Number(fields[2]));
                m_ulRTSPMask = static_cast<uint32_t>(Number(fields[4]));
                m_ulRTSPChangeTime = static_cast<uint32_t>(Number(fields[5]));
            } else if (lClass == kClassRemote) {
                m_lRemoteClassTransport = static_cast<int32_t>(Number(fields[2]));
                m_ulQJAMask = static_cast<uint32_t>(Number(fields[4]));
                m_ulQJAChangeTime = static_cast<uint32_t>(Number(fields[5]));
            } else {
                continue;
            }
            m_ulBandwidth = static_cast<uint32_t>(Number(fields[6]));
            continue;
        }
        if (fields.size() < kEntryFields)
            continue;
        auto* pEntry = new (std::nothrow) QZPreferredTransport(
            this, fields[0], 0, static_cast<int32_t>(Number(fields[1])), static_cast<int32_t>(Number(fields[2])));
        if (!pEntry)
            return;
        pEntry->AddRef();
        QZPreferredTransport::Saved saved;
        saved.lTransport = static_cast<int32_t>(Number(fields[3]));
        saved.unCloakPort = static_cast<uint16_t>(Number(fields[4]));
        saved.ulSuccessTime = static_cast<uint32_t>(Number(fields[5]));
        saved.lHTTPNG = static_cast<int32_t>(Number(fields[6]));
        saved.unAge = static_cast<uint16_t>(Number(fields[7]));
        saved.ulBandwidth = static_cast<uint32_t>(Number(fields[8]));
        pEntry->Restore(saved);
        m_entries.push_back(pEntry);
    }
}

std::string CQZPreferredTransportManager::TransportFileText() const
{
    std::string text = "# Kaldor Preferred Transport File\n# This is a generated file!  Do not edit.\n\n";
    auto classLine = [&](int32_t lClass, int32_t lTransport, int32_t lProtocol, uint32_t ulMask, uint32_t ulTime) {
        text += "localhost\t" + std::to_string(lClass) + "\t" + std::to_string(lTransport) + "\t" +
                std::to_string(lProtocol) + "\t" + std::to_string(ulMask) + "\t" + std::to_string(ulTime) + "\t" +
                std::to_string(m_ulBandwidth) + "\n";
    };
    classLine(kClassLocal, m_lLocalClassTransport, kProtocolRTSP, m_ulRTSPMask, m_ulRTSPChangeTime);
    classLine(kClassRemote, m_lRemoteClassTransport, kProtocolQJA, m_ulQJAMask, m_ulQJAChangeTime);
    for (QZPreferredTransport* pEntry : m_entries) {
        if (pEntry->Domain().empty() || pEntry->GetState() != kTransportEstablished)
            continue;
        QZPreferredTransport::Saved saved = pEntry->Values();
        text += pEntry->Domain() + "\t" + std::to_string(pEntry->GetClass()) + "\t" +
                std::to_string(pEntry->Protocol()) + "\t" + std::to_string(saved.lTransport) + "\t" +
                std::to_string(saved.unCloakPort) + "\t" + std::to_string(saved.ulSuccessTime) + "\t" +
                std::to_string(saved.lHTTPNG) + "\t" + std::to_string(saved.unAge) + "\t" +
                std::to_string(saved.ulBandwidth) + "\n";
    }
    return text;
}

QZRESULT CQZPreferredTransportManager::PrepPrefTransport()
{
    if (!m_pPrefs)
        return QZR_FAIL;
    CQZString sdkPath;
    std::string folder;
    if (QZ_SUCCEEDED(ReadPrefCSTRING(m_pPrefs, "UserSDKDataPath", sdkPath)) && sdkPath.GetLength() > 0)
        folder = static_cast<const char*>(sdkPath);
    else
        folder = NSHomeDirectory() + "/.vortane/";
    char name[64];
    snprintf(name, sizeof name, "networkconfig_%lX.txt", static_cast<unsigned long>(m_ulNetworkNumber));
    m_path = folder + (folder.empty() || folder.back() != '/' ? "/" : "") + name;

    // The list of the last three networks' files, the current one first.
    std::string list = std::string(name) + ",0";
    CQZString earlier;
    if (QZ_SUCCEEDED(ReadPrefCSTRING(m_pPrefs, "PreferredTransportFiles", earlier))) {
        std::string old = static_cast<const char*>(earlier);
        int kept = 0;
        size_t start = 0;
        while (start < old.size() && kept < 2) {
            size_t end = old.find(';', start);
            std::string item = old.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? old.size() : end + 1;
            if (item.empty() || item.substr(0, item.find(',')) == name)
                continue;
            list += ";" + item;
            ++kept;
        }
    }
    WritePrefCSTRING(m_pContext, "PreferredTransportFiles", CQZString(list.c_str()));
    return QZR_OK;
}

QZRESULT CQZPreferredTransportManager::OpenPrefTransport()
{
    if (m_path.empty())
        return QZR_FAIL;
    LockedFile file(open(m_path.c_str(), O_RDWR | O_CLOEXEC));
    if (file.fd() < 0)
        return QZR_FAIL;
    ReadTransportFile(ReadAll(file.fd()));
    return QZR_OK;
}

QZRESULT CQZPreferredTransportManager::SavePrefTransport()
{
    if (m_path.empty())
        return QZR_FAIL;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ignored);
    // Opened without truncating: the old text stays whole for a reader until this writer
    // holds the lock.
    LockedFile file(open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (file.fd() < 0)
        return QZR_FAIL;
    if (fchmod(file.fd(), 0600) < 0 || ftruncate(file.fd(), 0) < 0 || !WriteAll(file.fd(), TransportFileText()) ||
        fsync(file.fd()) < 0)
        return QZR_FAIL;
    m_bChanged = false;
    return QZR_OK;
}
