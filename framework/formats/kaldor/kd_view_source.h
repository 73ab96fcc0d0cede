// The HTML summary of a Kaldor file: which kind of presentation it is, its file name, date and
// size, title, author and copyright, duration, buffering time and bit rates, its permission
// flags and one section per stream. The Kaldor format hands out a CKDViewSource when asked for
// IQZFileViewSource; the view source opens the same file with a private Kaldor format,
// collects its file header and every stream header, and delivers the page as one buffer.
// Every text taken from the file or the options is HTML-escaped, and the link's parts are
// URL-encoded.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/formats/kaldor/type_specific_info.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/sources/file_view_source_interfaces.h"

class CKaldorFileFormat;
class CKDViewSourceAnswers;

// The summary of the streams of one file.
class CStreamInfo {
public:
    enum Kind : uint32_t {
        kOther = 0,
        kVideoSingleRate = 1,
        kVideoMultiRate = 2,
        kAudioSingleRate = 3,
        kAudioMultiRate = 4,
        kLiveText = 5,
        kLiveSlideShow = 6,
    };

    explicit CStreamInfo(IUnknown* pContext);
    ~CStreamInfo();
    CStreamInfo(const CStreamInfo&) = delete;
    CStreamInfo& operator=(const CStreamInfo&) = delete;

    // One stream info per header, in order; the first failure of an info's Attach.
    QZRESULT AttachStreams(const std::vector<IQZValues*>& headers, bool bLive);
    // The live flag and the file's rule book; QZR_FAIL when the rule-book info cannot attach.
    QZRESULT AttachFileHeader(IQZValues* pFileHeader);
    // The file section: title, author, copyright, duration, buffer time, bit rates, flags,
    // generic properties, every stream section and the player compatibility.
    void QueueTypeSpecificInfo(CBigByteGrowingQueue* pQueue);

    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    // The highest level the stream infos need (0 without any).
    int32_t GetPlayerRequired() const;

    Kind kind = kOther;
    bool bHasDescription = false;
    std::string description;
    float fTotalMaxBitRate = 0;
    float fTotalAvgBitRate = 0;
    float fBufferTime = 0;
    uint32_t ulDuration = 0;
    uint32_t ulMinutes = 0;
    uint32_t ulSeconds = 0;
    uint32_t ulMilliseconds = 0;
    bool bLive = false;
    std::vector<std::unique_ptr<ITypeSpecificInfo>> infos;

private:
    IQZValues* m_pFileHeader = nullptr;
    IUnknown* m_pContext = nullptr;
};

// The text of a player level 1 to 8: the oldest player generation that plays the file.
const char* KaldorPlayerCompatibilityText(int32_t lLevel);

class CKDViewSource : public IQZFormatResponse, public IQZFileViewSource, public IQZFileStatResponse {
public:
    // Holds the context and the outer object (the Kaldor format that made it).
    CKDViewSource(IUnknown* pContext, IUnknown* pOuter);
    CKDViewSource(const CKDViewSource&) = delete;
    CKDViewSource& operator=(const CKDViewSource&) = delete;

    // IQZFileViewSource is this object; every other interface is asked of the outer object.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override { return uint32_t(m_lRefCount.fetch_add(1) + 1); }
    // Own count: the last release holds it at 1 while closing hands references out and back.
    uint32_t Release() override;

    // IQZFormatResponse.
    QZRESULT InitDone(QZRESULT status) override;
    QZRESULT PacketReady(QZRESULT, IQZPacket*) override { return QZR_UNEXPECTED; }
    QZRESULT SeekDone(QZRESULT) override { return QZR_UNEXPECTED; }
    QZRESULT FileHeaderReady(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT StreamHeaderReady(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT StreamDone(uint16_t) override { return QZR_UNEXPECTED; }

    // The page of the collected headers.
    QZRESULT CreateInfoBuffer(IQZBuffer*& pBuffer);

    // IQZFileViewSource.
    QZRESULT InitViewSource(IQZFileObject* pFileObject, IQZFileViewSourceResponse* pResponse, uint32_t ulSourceType,
                            IQZValues* pOptions) override;
    QZRESULT GetSource() override;
    QZRESULT Close() override;

    // IQZFileStatResponse.
    QZRESULT StatDone(QZRESULT status, uint64_t ullSize, uint32_t ulCreationTime, uint32_t ulAccessTime,
                      uint32_t ulModificationTime, uint32_t ulMode) override;

private:
    virtual ~CKDViewSource();
    // Asks for the stream headers still missing, one at a time; builds the page once the last
    // has come, whether the format answers at once or later.
    void RequestStreamHeaders();
    void BuildAndDeliver();
    // The response's SourceReady, once per GetSource.
    void Deliver(QZRESULT status, IQZBuffer* pBuffer);
    void ReleaseHeaders();
    // The link line to the file on the server, when the options give one.
    std::string LinkLine() const;

    IQZFileViewSourceResponse* m_pResponse = nullptr;
    uint32_t m_ulSourceType = IQZFileViewSource::kHTML;
    IQZFileStat* m_pFileStat = nullptr;
    IQZValues* m_pOptions = nullptr;
    uint32_t m_ulFileSize = 0;
    uint32_t m_ulModificationTime = 0;
    std::string m_fileName;
    CKaldorFileFormat* m_pFileFormat = nullptr;
    IUnknown* m_pContext = nullptr;
    std::atomic<int32_t> m_lRefCount{0};
    IUnknown* m_pOuter = nullptr;
    IQZCommonClassFactory* m_pFactory = nullptr;
    uint16_t m_unStreamCount = 0;
    uint16_t m_unRequested = 0;
    bool m_bRequesting = false;
    bool m_bDelivered = true;
    bool m_bClosed = false;
    std::vector<IQZValues*> m_streamHeaders;
    IQZValues* m_pFileHeader = nullptr;
    // What the private format answers; it does not hold this object, so the last Release comes.
    CKDViewSourceAnswers* m_pAnswers = nullptr;
};
