// The Vistrel decoder instance of the class build: picture buffers and their lists, the
// output schedule (B-picture reordering, end of stream, interpolated pictures), time stamps,
// post-filtering and the copy into the caller's picture. Bitstream parsing, reconstruction and
// the filters are stages (decoder_stages.h).
#pragma once

#include <cstdint>
#include <memory>

#include "framework/codecs/video/bitstream/vistrel_bs.h"
#include "framework/codecs/video/decoder/decoder_stages.h"
#include "framework/codecs/video/decoder/picture_buffers.h"
#include "framework/codecs/video/entry/pia_decoder.h"
#include "framework/codecs/video/recon/kernel_table.h"
#include "framework/runtime/qz_sync.h"

namespace threadpool {
class CThreadController;
}

namespace vistrel {

// Decode flags and output flags.
inline constexpr uint32_t kDecodeNoOutput = 0x1;
inline constexpr uint32_t kDecodeNextPending = 0x4;
inline constexpr uint32_t kDecodeFlush = 0x200;
inline constexpr uint32_t kOutPending = 0x1;
inline constexpr uint32_t kOutNoPicture = 0x2;
inline constexpr uint32_t kOutKeyPicture = 0x4;
inline constexpr uint32_t kOutBPicture = 0x8;
inline constexpr uint32_t kOutPostFiltered = 0x10;
inline constexpr uint32_t kOutInterpolated = 0x20;

inline constexpr uint32_t kMaxPictureWidth = 2048;
inline constexpr uint32_t kMaxPictureHeight = 1152;

// Regions of the per-sequence parse block, laid out in this order.
struct ParsedDataRegions {
    uint8_t* rowAreas[2] = {};
    uint8_t* smallAreas[2] = {};
    DecoderPackedMotionVector* mvIP = nullptr;
    DecoderPackedMotionVector* mvB = nullptr;
    uint8_t* mvBackward = nullptr;
    uint8_t* batchAreas[6] = {};
    uint8_t* columnAreas[2] = {};
    DecoderMBInfo* mbInfoIP = nullptr;
    DecoderMBInfo* mbInfoB = nullptr;
};

class Decoder : public PIA_Decoder, public PIA_I_CPU_Scalability {
public:
    Decoder(bool noBFrames, PIA_FID fid, Nestra* owner, int& status) : Decoder(noBFrames, fid, owner, status, false) {}
    ~Decoder() override;

    int Propose_Format(uint32_t flags, const PIA_Image_Format& input, PIA_Image_Format& output) override;
    int CheckInput(const PIA_Image_Format& input) override;
    int CheckTransform(const PIA_Image_Format& input, const PIA_Image_Format& output) override;
    int Start_Sequence(const PIA_Image_Format& input, const PIA_Image_Format& output) override;
    int Change_Output_Format(const PIA_Image_Format& format) override;
    int Decode(PIA_Image& input, PIA_Image& output, uint32_t decodeFlags, uint32_t& outFlags,
               int32_t& timestampAdjust) override;
    int Custom_Message(uint32_t* message) override;
    int as_PIA_I_CPU_Scalability(PIA_I_CPU_Scalability** out) override;
    int SetSegmentProperties(uint32_t count, const ILVC_Segment_Info* segments);

    int Get_CPU_Scalability_Setting(uint32_t& value) override;
    int Get_Default_CPU_Scalability_Setting(uint32_t& value) override;
    int Set_CPU_Scalability_Setting(uint32_t value) override;

    int allocateParsedData(uint32_t width, uint32_t height, bool atSequenceStart);
    // The procedural build's rules (one picture per call, no upsampler, one B buffer, its
    // deblocking and message answers); see DecoderContext.
    bool procedural() const { return m_procedural; }
    VistrelBuildTraits traits() const { return m_procedural ? kProceduralBuild : kClassBuild; }

    // Settings (custom messages).
    int32_t noBFrames = 0;
    bool forcePostFilter = false;
    bool delayOutput = false;
    uint32_t cpuSetting = 50;
    // The block kernels the reconstruction reaches through: the scalar ones in this build.
    VistrelKernelTable kernels;
    bool concealLosses = true;
    uint32_t tw8SizeCount = 0;
    uint32_t tw8Sizes[16] = {};
    bool upsampleFrameRate = false;
    bool tw8Syntax = false;
    uint32_t implementationId = 0;
    // Bit 5 of the stream flags: the coefficient decoder's mode flag.
    bool coefficientModeFlag = false;

    // Time base and output delay.
    double startTimestamp = 0;
    double startTR = 0;
    uint16_t trModulus = 8192;
    bool runningDelay = false;
    PictureHeader headerTemplate;

    std::unique_ptr<CVistrelBs> bitReader;
    // A worker's reader state as its picture header left it, which the next worker takes over.
    std::unique_ptr<CVistrelBs> bitReaderSnapshot;
    std::unique_ptr<VistrelDecoderStages> stages;
    QZMutex* freeListLock = nullptr;
    DecodedFrameList2 freeList;
    DecodedFrameList referenceList;
    DecodedFrame* lastBBuffer = nullptr;
    DecodedFrame bBuffers[2];
    DecodedFrame* framePool[30] = {};
    uint32_t poolCount = 0;
    DecoderYUVWorkSpace workspace;
    DecodedFrame* currentFrame = nullptr;
    DecodedFrame* pendingOutput = nullptr;
    float postFilterTime = 0;
    DecodedFrame upsampledFrame;
    DecodedFrame* lastOutput = nullptr;

    uint8_t* parsedData = nullptr;
    uint32_t parsedDataSize = 0;
    uint32_t parsedWidth = 0, parsedHeight = 0;
    ParsedDataRegions regions;
    DecoderPackedMotionVector* mvCurrent = nullptr;
    DecoderMBInfo* mbInfoCurrent = nullptr;
    // The newest reference's records, which a B picture's direct modes and deblocking read.
    DecoderMBInfo* mbInfoColocated = nullptr;
    DecoderPackedMotionVector* mvColocated = nullptr;
    uint32_t lostMBCount = 0;

    // The decoding pool (procedural build): the worker count (0 or 1: one thread), the worker
    // this record is the clone of (null for the main record) and the pool's registry index.
    uint32_t threadCount = 0;
    threadpool::CThreadController* controller = nullptr;
    int32_t poolIndex = -1;
    bool multiThreaded() const { return threadCount > 1; }

    // A worker clone takes the request and the settings of the main record (its lists, pool,
    // formats, flags and segment table), then the picture-level progress of the worker before it
    // (time base, delay, lists and the bit reader's picture state).
    void takeRequestFrom(const Decoder& main);
    void takeProgressFrom(const Decoder& previous);
    // Forgets the worker's picture state and releases its parse block.
    void flushWorker();

protected:
    Decoder(bool noBFrames, PIA_FID fid, Nestra* owner, int& status, bool procedural);

private:
    int prepareDecodeBuffers(PIA_Image& input, PIA_Image& output, uint32_t decodeFlags, uint32_t& outFlags);
    // One picture of a call (both roads); Decode adds a worker's progress notices around it.
    int decodeCall(PIA_Image& input, PIA_Image& output, uint32_t decodeFlags, uint32_t& outFlags);
    // Chooses frame for output (flags, time stamp, size) and writes it, or on a worker marks it
    // and leaves the writing to the end of the call.
    int outputAFrame(DecodedFrame* frame, PIA_Image& output, uint32_t& outFlags);
    int writeFrame(DecodedFrame& frame, PIA_Image& output, uint32_t& outFlags);
    // A worker: takes a new growth for the frame of a new I or P picture.
    int takeGrowth(DecodedFrame& frame);
    // A worker: waits until the references of the current picture are decoded.
    void waitForReferences();
    // A worker's row road: set up for the current picture; wait until rows macroblock rows of
    // the references are final; the macroblocks before mbIndex are reconstructed (rows are then
    // filtered, expanded and announced); the border expansion of rows from..to of a frame.
    void startRowProgress();
    void waitReferenceRows(uint32_t rows);
    void rowsReconstructed(uint32_t mbIndex);
    void expandRows(DecodedFrame& frame, uint32_t from, uint32_t to, bool bottom);
    // A worker's end of call: the picture announced complete, then the chosen output written.
    int finishWorkerCall(PIA_Image& output, uint32_t& outFlags, int status);
    int applyPostFilters(DecodedFrame& frame, PIA_Image& output, uint32_t& outFlags, const DecoderYUVWorkSpace*& source);
    // Writes the next interpolated picture at the size of sizeOf's header.
    int outputInterpolated(const DecodedFrame& sizeOf, PIA_Image& output, uint32_t& outFlags);
    // Gives the skipped among count macroblocks of info the quantiser they are filtered with
    // (the reference's co-located one for B pictures); copy, when given, receives the records.
    void fixSkippedQuantisers(const DecodedFrame& frame, DecoderMBInfo* info, const DecoderMBInfo* reference,
                              DecoderMBInfo* copy, uint32_t count);
    int deblockCurrent();
    void resetLists();
    void releaseParsedData();
    Nestra& nestra() const { return *m_owner; }

    // The reference that was held when the delay was switched off: written before the next one.
    DecodedFrame* m_heldAtDelayOff = nullptr;
    const bool m_procedural;

protected:
    // False on a worker clone, whose pool frames are the main record's.
    bool m_ownsFrames = true;

private:
    // A worker's call: the frame whose progress it announces, the frame it writes at the end,
    // and its own copy of the macroblock records the output step fixes up.
    DecodedFrame* m_announce = nullptr;
    DecodedFrame* m_deferredOutput = nullptr;
    // The row road of the current picture: whether the rows are filtered in the loop, whether
    // they still are (not after a loss), whether the picture is filtered at all, the rows
    // filtered and expanded so far, and the reference rows known final.
    bool m_rowMode = false;
    bool m_rowProgress = false;
    bool m_rowDeblock = false;
    uint32_t m_rowsDeblocked = 0;
    uint32_t m_rowsExpanded = 0;
    uint32_t m_referenceRows = 0;
    std::unique_ptr<DecoderMBInfo[]> m_outputRecords;
    uint32_t m_outputRecordsCount = 0;
};

}  // namespace vistrel
