#pragma once

// A download of one URL into a file. It runs one URL download at a time on the thread that started it,
// counts bytes and rates, pauses and resumes through the URL download's resume record, can be stored
// as a record and rebuilt after a restart, and, for a transcoded file, rewrites the file's header once
// the body is in.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/DownloadManager/KZDownload.h"
#include "app/DownloadManager/KZURLDownload.h"

class NSRunLoop;

class KZFileDownload : public KZDownload, public KZURLDownloadDelegate {
public:
    static std::shared_ptr<KZFileDownload> initWithName(std::string name, NSURL downloadURL, NSURL destinationURL,
                                                        std::int32_t headerSize = 0);
    // None when the record is not one of a file download.
    static std::shared_ptr<KZFileDownload> initWithResumeData(const NSData& record);
    // The record with "downloadURL" replaced and its URL download's record rewritten alike.
    static NSData resumeDataFromResumeData(const NSData& record, const NSURL& url);

    KZFileDownload(std::string name, NSURL downloadURL, NSURL destinationURL, std::int32_t headerSize);

    void start() override;
    void pause() override;
    void resume() override;
    void cancel() override { cancel(false); }
    void cancel(bool keepPartialFile);
    NSData resumeData() override;

    NSURL destinationURL() const;
    std::int32_t headerSize() const { return headerSize_; }

    // KZURLDownloadDelegate
    void downloadDidBegin(KZURLDownload&) override;
    void downloadDidCreateDestination(KZURLDownload&, const std::string& path) override;
    void downloadDidReceiveResponse(KZURLDownload&, const NSHTTPURLResponsePtr&) override;
    void downloadWillResumeWithResponse(KZURLDownload&, const NSHTTPURLResponsePtr&, std::int64_t fromByte) override;
    void downloadDidReceiveDataOfLength(KZURLDownload&, std::uint32_t length) override;
    void downloadDidFinish(KZURLDownload&) override;
    void downloadDidFailWithError(KZURLDownload&, const NSErrorPtr&) override;

private:
    // Each runs on the thread that started the download; called elsewhere, it is handed there.
    void startDownloadFromBeginning();
    void startDownloadFromResumeData();
    void startDownloadForHeader();
    bool handToExecutingThread(void (KZFileDownload::*step)());
    NSURLRequest buildRequest() const;
    void setBytesTotal(std::uint64_t total);
    void updateRatesAndProgress();
    void finish();
    void callDelegateDownloadResumeDataUpdated();
    std::weak_ptr<KZURLDownloadDelegate> weakSelf();

    // Guards the transfer's fields, and is held through the URL download's callbacks: they come on the
    // download's thread while pause, resume and cancel may come from any.
    const std::shared_ptr<std::recursive_mutex> lock_ = std::make_shared<std::recursive_mutex>();
    NSRunLoop* executingRunLoop_ = nullptr;
    bool isInStateAfterInitFromResumeData_ = false;
    double pausedTimeInterval_ = 0;
    NSDate datePaused_;
    NSDate dateResumedFromResumeData_;
    bool hasDateResumedFromResumeData_ = false;
    std::int64_t avgRateBytesDownloadedStartReference_ = 0;
    NSDate lastRateUpdateTime_;
    bool hasLastRateUpdateTime_ = false;
    std::int64_t lastRateUpdateDownloadSize_ = 0;
    std::int64_t lastProgressNotificationIncrementDownloadSize_ = 0;
    std::int32_t headerSize_ = 0;
    bool isOverwritingHeader_ = false;
    bool isTranscodedDownload_ = false;
    KZURLDownloadPtr download_;
    NSData urlDownloadResumeData_;
    NSURL destinationURL_;
    NSData resumeData_;
};

using KZFileDownloadPtr = std::shared_ptr<KZFileDownload>;
