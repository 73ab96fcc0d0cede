#pragma once

// A document-folder importer on a stepped clock and a library of a fresh home, with the process's
// document folder emptied around each test (the app folders are computed once per process).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/AssetLibrary/KZSandboxImporter.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZDevice.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/temporary_home.h"

namespace sandbox_importer_test {

namespace fs = std::filesystem;

// The importer with its shadow-file preparation steerable: the real one, or a stand-in that
// succeeds (writing the two shadow files) or fails, with a hook run first.
class SteeredImporter : public KZSandboxImporter {
public:
    enum class Preparation { Real, Succeed, Fail };
    using KZSandboxImporter::KZSandboxImporter;
    using KZSandboxImporter::addPlaybackPreparator;
    using KZSandboxImporter::removePlaybackPreparator;

    bool runPlaybackPreparatorWithAssetURL(const NSURL& assetURL) override {
        preparedURLs.push_back(assetURL);
        if (preparation == Preparation::Real) return KZSandboxImporter::runPlaybackPreparatorWithAssetURL(assetURL);
        if (onPreparation) onPreparation(assetURL);
        if (preparation == Preparation::Fail) return false;
        for (const NSURL& shadow : {sbsMp4URL(assetURL), sbsMp3URL(assetURL)}) std::ofstream(shadow.path()) << "prepared";
        return true;
    }

    // Keeps what the person would be told instead of showing it.
    void tellOfStoreFailure(const std::string& title, const std::string& message) override {
        std::lock_guard lock(toldLock_);
        told_.push_back(title + ": " + message);
    }
    std::vector<std::string> told() const {
        std::lock_guard lock(toldLock_);
        return told_;
    }

    Preparation preparation = Preparation::Fail;
    std::function<void(const NSURL&)> onPreparation;
    std::vector<NSURL> preparedURLs;  // importer queue only

private:
    mutable std::mutex toldLock_;
    std::vector<std::string> told_;
};

class SandboxImporterTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        library_ = KZMediaLibrary::init();
        ASSERT_TRUE(library_);
        documents_ = KZSandboxImporter::rootDirectoryURL().path();
        emptyFolder(documents_);
        fs::create_directories(shadowDirectory().path());
        UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
    }
    void TearDown() override {
        importer_.reset();
        emptyFolder(documents_);
    }
    static void emptyFolder(const std::string& path) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
        fs::create_directories(path);
    }

    void startImporter() {
        importer_ = std::make_shared<SteeredImporter>(clock_, library_);
        importer_->start();
        settle();
    }
    // Returns once the importer queue has run what is queued on it, and the library what that
    // handed it (the reconciliations and their merge on the main queue).
    void settle() {
        bool done = false;
        importer_->importerQueue()->async([&] {
            library_->importQueue()->async([&] { DispatchQueue::main()->async([&] { done = true; }); });
        });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return done; }));
    }
    void step(double seconds) {
        clock_->advance(seconds);
        settle();
    }
    // Steps in half seconds until no delayed work is left (at most the given time).
    void runUntilIdle(double atMostSecs = 60) {
        for (double passed = 0; clock_->pendingCount() > 0 && passed < atMostSecs; passed += 0.5) step(0.5);
        EXPECT_EQ(clock_->pendingCount(), 0u);
    }

    std::string file(const std::string& name) const { return documents_ + "/" + name; }
    void writeFile(const std::string& name, std::size_t bytes) const {
        std::ofstream(file(name), std::ios::binary | std::ios::trunc) << std::string(bytes, 'x');
    }
    void copyFile(const std::string& from, const std::string& name) const {
        fs::copy_file(from, file(name), fs::copy_options::overwrite_existing);
    }

    std::vector<KZMediaItemPtr> items() {
        auto query = KZMediaQuery::allAppSandboxImportMediaItemsQuerySortedBy(KZMediaItemPropertyPersistentID);
        query->setItemSortingOrder(KZMediaSortOrderAscending);
        NSErrorPtr error;
        std::vector<KZMediaItemPtr> found;
        for (const auto& entity : library_->executeQuery(*query, &error).value_or(std::vector<KZMediaEntityPtr>{}))
            found.push_back(std::dynamic_pointer_cast<KZMediaItem>(entity));
        EXPECT_FALSE(error);
        return found;
    }
    std::vector<std::string> itemFileNames() {
        std::vector<std::string> names;
        for (const auto& item : items()) names.push_back(item->valueForProperty(KZMediaItemPropertyAssetFileName).stringValue());
        return names;
    }
    NSDate folderDate() const {
        return *KZSandboxScanner::modificationDate(NSURL::fileURLWithPathIsDirectory(documents_, true));
    }

    TemporaryHome home_{std::string("sandbox-importer-") + testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::shared_ptr<KZMediaLibrary> library_;
    std::shared_ptr<KZSteppedImporterClock> clock_ = std::make_shared<KZSteppedImporterClock>(2.0e9);
    std::shared_ptr<SteeredImporter> importer_;
    std::string documents_;
};

}  // namespace sandbox_importer_test
