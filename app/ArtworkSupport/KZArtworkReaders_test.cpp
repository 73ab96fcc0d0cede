/*
 * Runs the artwork readers on generated or copied fixtures: image files, document-folder media,
 * prepared shadow movies, camera-roll assets, music items and remote videos. A reader is built
 * from a URL and asked through posterImageForSize, after which parseError, isFileCached and
 * cachedImageURL tell how the answer came about. The expected pixel sizes show which source
 * answered and how it was scaled. The tests share process-wide state, such as the document folder,
 * the framework factory and the default media library, so a test that changes it must reset it for
 * the next one.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/ArtworkSupport/KZAssetsLibraryArtworkReader.h"
#include "app/ArtworkSupport/KZFileArtworkReader.h"
#include "app/ArtworkSupport/KZSandboxArtworkReader.h"
#include "app/ArtworkSupport/KZiPodLibraryArtworkReader.h"
#include "app/ArtworkSupport/artwork_test_support.h"
#include "app/AssetLibrary/KZSandboxArtworkURL.h"
#include "app/Categories/NSString+KZ.h"
#include "app/MediaPlayer/KZImageGenerator.h"
#include "app/MediaPlayer/KZPlaybackPreparator.h"
#include "platform/device/mp_media_file_description.h"
#include "platform/device/mp_media_library.h"
#include "platform/foundation/file_io.h"
#include "platform/graphics/cg_cairo.h"
#include "tests/support/camera_roll_fixtures.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/process_temporary_paths.h"

namespace {

using namespace artwork_test;

class ArtworkReaders : public ArtworkManagerTest {
protected:
    // Empties the document folder as well as creating it, so a file or link left by an earlier run
    // cannot answer for a missing one.
    void SetUp() override {
        ArtworkManagerTest::SetUp();
        documents_ = sandboxDocumentsDirectoryURL().path();
        fs::remove_all(documents_);
        fs::create_directories(documents_);
    }
    void TearDown() override {
        fs::remove_all(documents_);
        ArtworkManagerTest::TearDown();
    }

    std::string inHome(const std::string& relative) const { return NSHomeDirectory() + "/" + relative; }
    // The "sbx" URL of a copy of the fixture in the document folder.
    NSURL documentFile(MediaFixture fixture, const std::string& name) const {
        // The URL is built from the path the copy returns, so the file already exists when a
        // reader gets the URL.
        const std::string path = copyMediaFixtureTo(fixture, documents_ + "/" + name);
        return KZArtworkURLForMediaFileURL(NSURL::fileURLWithPath(path), false);
    }
    static std::pair<std::uint32_t, std::uint32_t> sizeOf(const UIImagePtr& image) {
        // A null image becomes 0 x 0, so a missing picture fails the size comparison with readable
        // numbers instead of being dereferenced.
        return image ? std::make_pair(image->pixelWidth(), image->pixelHeight()) : std::make_pair(0u, 0u);
    }

    std::string documents_;
};

TEST_F(ArtworkReaders, AJPEGIsReadAsAThumbnailFillingTheSizeAndCachedAsItsSizedReaderImage) {
    const std::string source = writeTestImage(inHome("Pictures/big.jpg"), 4000, 3000);
    const NSURL url = NSURL::fileURLWithPath(source);
    KZFileArtworkReader reader(url);
    UIImagePtr image = reader.posterImageForSize({200, 200});
    // The picture must cover the square, so the shorter side sets the scale: 3000 becomes 200, and
    // 4000 * 200 / 3000 = 266.67 is cut to 266.
    EXPECT_EQ(sizeOf(image), std::make_pair(266u, 200u));
    EXPECT_FALSE(reader.parseError());
    EXPECT_TRUE(reader.isFileCached());
    // The cache name joins the MD5 of the URL's whole text with the size, so each size of one
    // source has its own file.
    EXPECT_EQ(reader.cachedImageURL().lastPathComponent(), "rdr_" + md5Hash(url.absoluteString()) + "_200x200.jpg");
    EXPECT_TRUE(fs::exists(reader.cachedImageURL().path()));

    // The next request at that size reads the cached file: the source is not needed any more.
    fs::remove(source);
    KZFileArtworkReader again(url);
    EXPECT_EQ(sizeOf(again.posterImageForSize({200, 200})), std::make_pair(266u, 200u));
    EXPECT_TRUE(again.isFileCached());
    // Nothing was cached at 100 x 100 and the source is gone, so the cached 200 x 200 file does
    // not stand in for another size.
    EXPECT_FALSE(KZFileArtworkReader(url).posterImageForSize({100, 100}));
}

// A picture read from a file (a tile's artwork downloaded from another device, which the artwork cache
// keeps at the cost of one copy) holds its pixels once: the surface it is drawn from is made over them.
TEST_F(ArtworkReaders, AReadPictureIsDrawnFromItsOwnPixels) {
    const std::string source = writeTestImage(inHome("Pictures/tile.jpg"), 300, 200);
    // The empty size asks for the picture unscaled, so both the thumbnail and the full-size
    // decoding are checked.
    for (const CGSize size : {CGSize{150, 100}, CGSize{}}) {
        KZFileArtworkReader reader(NSURL::fileURLWithPath(source));
        UIImagePtr image = reader.posterImageForSize(size);
        ASSERT_TRUE(image) << NSStringFromCGSize(size);
        const CGImageRef stored = image->CGImage();
        ASSERT_TRUE(stored);
        const CGCairoSurfacePtr surface = CGCairoSurfaceFromImage(stored);
        ASSERT_TRUE(surface);
        // Comparing the addresses, not the bytes, is what proves sharing: a copy would hold equal
        // pixels at another address.
        EXPECT_EQ(cairo_image_surface_get_data(surface.get()), stored->data())
            << NSStringFromCGSize(size) << ": the surface copied the pixels";
        // Reading the surface back as RGBA must give the image's own pixels, so sharing the memory
        // has not mixed up the channels.
        EXPECT_EQ(CGCairoSurfaceRGBAPixels(surface.get()), image->rgbaPixels()) << NSStringFromCGSize(size);
    }
}

TEST_F(ArtworkReaders, AGIFSourceIsCachedUnderAPNGNameWithTheShorterEncoding) {
    const NSURL url = NSURL::fileURLWithPath(writeImageWithFFmpeg(inHome("Pictures/anim.gif"), 120, 90));
    KZFileArtworkReader reader(url);
    UIImagePtr image = reader.posterImageForSize({40, 40});
    ASSERT_TRUE(image);
    ASSERT_TRUE(reader.isFileCached());
    EXPECT_EQ(reader.cachedImageURL().pathExtension(), "png");
    const auto written = readFileContents(reader.cachedImageURL().path());
    const auto jpeg = UIImageJPEGRepresentation(image, 0.9);
    const auto png = UIImagePNGRepresentation(image);
    ASSERT_TRUE(written && jpeg && png);
    // The shorter encoding wins and a tie goes to PNG, so the file named .png may hold JPEG bytes.
    // Code that opens it has to go by the content, not the extension.
    EXPECT_EQ(*written, jpeg->size() < png->size() ? *jpeg : *png);
    // The upper-case type gives the same bytes as the reader wrote for a .gif source, so the case
    // of the extension does not matter.
    EXPECT_EQ(*KZArtworkReader::encodeImage(image, "GIF"), *written);
}

TEST_F(ArtworkReaders, AFailedCacheWriteStillAnswers) {
    const NSURL url = NSURL::fileURLWithPath(writeTestImage(inHome("Pictures/small.png"), 64, 48));
    const std::string cache = sandboxLibraryCachesImagesDirectoryURL().path();
    fs::remove_all(cache);
    std::FILE* blocker = std::fopen(cache.c_str(), "w");  // a file where the folder should be
    ASSERT_TRUE(blocker);
    std::fclose(blocker);
    KZFileArtworkReader reader(url);
    // The picture is still scaled as usual, 64 * 32 / 48 = 42.67 cut to 42, and only isFileCached
    // shows that the write failed.
    EXPECT_EQ(sizeOf(reader.posterImageForSize({32, 32})), std::make_pair(42u, 32u));
    EXPECT_FALSE(reader.isFileCached());
    // The blocking file has to go, or later tests could not create the cache folder in its place.
    fs::remove(cache);
}

TEST_F(ArtworkReaders, TruncatedOversizedAndOutsideFilesGiveNoPicture) {
    const std::string whole = writeTestImage(inHome("Pictures/whole.jpg"), 64, 48);
    NSData data = *readFileContents(whole);
    writeFileContentsAtomically(inHome("Pictures/cut.jpg"), NSData(data.begin(), data.begin() + data.size() / 2));
    // Looks for the JPEG baseline frame header, starting after the two-byte start marker. The
    // bound keeps the last byte written, at + 8, inside the data.
    for (std::size_t at = 2; at + 9 < data.size(); ++at) {
        if (data[at] == 0xFF && data[at + 1] == 0xC0) {
            // In that header the height is at offsets 5 and 6 and the width at 7 and 8, high byte
            // first: 0xEA60 is 60000. The file stays small while claiming 3.6 billion pixels, so
            // it must be refused by its header.
            data[at + 5] = data[at + 7] = 0xEA, data[at + 6] = data[at + 8] = 0x60;  // 60000 x 60000
            break;
        }
    }
    writeFileContentsAtomically(inHome("Pictures/huge.jpg"), data);
    const std::string outside = writeTestImage(processTemporaryPath("outside-home", ".jpg").string(), 64, 48);
    // A link left by an earlier run in this process points elsewhere.
    fs::remove(inHome("Pictures/link.jpg"));
    fs::create_symlink(outside, inHome("Pictures/link.jpg"));
    fs::create_directories(inHome("Pictures/folder.jpg"));
    // The refused paths cover a file cut in half, a huge claimed size, a file outside the home
    // folder, a link in the home folder that leads out of it, a folder with an image's name, and a
    // path that climbs out with "..".
    for (const std::string& path : {inHome("Pictures/cut.jpg"), inHome("Pictures/huge.jpg"), outside, inHome("Pictures/link.jpg"),
                                    inHome("Pictures/folder.jpg"), inHome("Pictures/../../" + fs::path(outside).filename().string())}) {
        KZFileArtworkReader reader(NSURL::fileURLWithPath(path));
        EXPECT_FALSE(reader.posterImageForSize({32, 32})) << path;
        EXPECT_FALSE(reader.isFileCached()) << path;
    }
    // The untouched original still gives a picture, so the refusals above come from the damage or
    // the location and not from the fixture.
    EXPECT_TRUE(KZFileArtworkReader(NSURL::fileURLWithPath(whole)).posterImageForSize({32, 32}));
    // The same confinement holds for document-folder URLs that name other places.
    EXPECT_FALSE(KZSandboxArtworkReader(NSURL::URLWithString("sbx://localhost" + percentEncode(outside, "/"))).posterImageForSize({32, 32}));
    fs::remove(outside);
}

TEST_F(ArtworkReaders, DecodedImageBoundsTheSizeAndKeepsStripsInShape) {
    struct Case {
        std::uint32_t width, height;
        CGSize size;
        std::uint32_t expectedWidth, expectedHeight;
    };
    // A square size bounds the longer side: 600 x 300 at 300 x 300 gives 300 x 150. A strip is
    // covered instead, so that the picture does not shrink to a sliver: at 20 x 200 the scale is
    // 200 / 300, giving 400 x 200, and 300 x 600 at 250 x 40 gives 250 x 500. An empty size and 1
    // x 1 both leave the picture at its own size.
    for (const Case& c : {Case{600, 600, {100, 600}, 600, 600}, Case{600, 600, {100, 100}, 100, 100},
                          Case{600, 300, {300, 300}, 300, 150}, Case{600, 600, {}, 600, 600}, Case{600, 600, {1, 1}, 600, 600},
                          Case{600, 300, {20, 200}, 400, 200}, Case{300, 600, {250, 40}, 250, 500}}) {
        UIImagePtr decoded = KZArtworkReader::decodedImage(solidImage(c.width, c.height), c.size);
        EXPECT_EQ(sizeOf(decoded), std::make_pair(c.expectedWidth, c.expectedHeight))
            << c.width << "x" << c.height << " at " << NSStringFromCGSize(c.size);
        if (decoded) {
            // Byte 3 is the alpha of the first RGBA pixel, so an opaque source has to stay opaque
            // after decoding.
            EXPECT_EQ(decoded->rgbaPixels()[3], 255);
        }
    }
    EXPECT_FALSE(KZArtworkReader::decodedImage(nullptr, {10, 10}));
}

// A framework generator that counts its posters.
class StandInFrameworkGenerator : public KZImageGenerator {
public:
    using KZImageGenerator::KZImageGenerator;
    // The 32 x 24 size differs from the 160 x 120 and 80 x 60 the other extractors give here, so
    // the size alone tells that this generator answered.
    CGImageRef copyPosterCGImage() override { return makeTestPicture(32, 24); }
};

TEST_F(ArtworkReaders, DocumentFolderFilesGoToTheExtractorTheirExtensionCallsFor) {
    std::vector<NSURL> frameworkFiles;
    // The factory is process-wide and captures the local vector by reference, so it must be
    // cleared before this test returns.
    KZSandboxArtworkReader::setFrameworkImageGeneratorFactory([&](const NSURL& url) {
        frameworkFiles.push_back(url);
        return std::make_shared<StandInFrameworkGenerator>(url);
    });
    // Matroska is read by FFmpeg only: the platform asset refuses it.
    const std::string matroska = documents_ + "/clip.MKV";
    // Repacks the streams without encoding them again. The upper-case extension also checks that
    // the choice of extractor ignores case.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + mediaFixturePath(MediaFixture::AVIMJPEGPCM) +
                           "' -c copy -f matroska '" + matroska + "'").c_str()), 0);
    EXPECT_EQ(sizeOf(KZSandboxArtworkReader(KZArtworkURLForMediaFileURL(NSURL::fileURLWithPath(matroska), false)).posterImageForSize({})),
              std::make_pair(160u, 120u));
    // The content is Matroska but the name ends in .wmv, and the framework generator gets it: the
    // extension decides, not the content.
    EXPECT_EQ(sizeOf(KZSandboxArtworkReader(documentFile(MediaFixture::MKVH264AAC, "show.wmv")).posterImageForSize({})),
              std::make_pair(32u, 24u));
    // One call in all means that the .MKV file did not reach the factory.
    ASSERT_EQ(frameworkFiles.size(), 1u);
    EXPECT_EQ(frameworkFiles[0].lastPathComponent(), "show.wmv");
    // The space and the question mark must survive the trip through the URL. An unescaped "?"
    // would start a query and cut the path short.
    EXPECT_EQ(sizeOf(KZSandboxArtworkReader(documentFile(MediaFixture::MOV, "My Movie?.mov")).posterImageForSize({80, 80})),
              std::make_pair(80u, 60u));
    KZSandboxArtworkReader::setFrameworkImageGeneratorFactory(nullptr);
    // With the factory cleared, a framework extension gives no picture and does not fall back to
    // another extractor.
    EXPECT_FALSE(KZSandboxArtworkReader(documentFile(MediaFixture::MKVH264AAC, "other.wmv")).posterImageForSize({}));
}

// The importer reads a link in Documents as the file it leads to: that file gives its picture wherever it
// lies, and the same file with no link to it gives none.
TEST_F(ArtworkReaders, AVideoLinkedIntoDocumentsFromElsewhereGivesItsPicture) {
    const std::string outside = processTemporaryPath("linked-from-documents", ".mov").string();
    copyMediaFixtureTo(MediaFixture::MOV, outside);
    const NSURL url = KZArtworkURLForMediaFileURL(NSURL::fileURLWithPath(outside), false);
    EXPECT_FALSE(KZSandboxArtworkReader(url).posterImageForSize({80, 80})) << "no link leads there";
    fs::create_symlink(outside, documents_ + "/linked.mov");
    // The URL is the same one that was refused above, so the links are looked up at each read and
    // the earlier refusal is not remembered.
    EXPECT_EQ(sizeOf(KZSandboxArtworkReader(url).posterImageForSize({80, 80})), std::make_pair(80u, 60u));
    fs::remove(outside);
}

TEST_F(ArtworkReaders, SoundFilesGiveTheirEmbeddedArtworkOrNone) {
    // The MP3 carries its picture in an ID3 tag and the M4A in iTunes metadata, so the two files
    // take different branches of the metadata search.
    EXPECT_EQ(sizeOf(KZSandboxArtworkReader(documentFile(MediaFixture::MP3WithArtwork, "song.mp3")).posterImageForSize({})),
              std::make_pair(160u, 120u));
    EXPECT_EQ(sizeOf(KZSandboxArtworkReader(documentFile(MediaFixture::M4AWithCover, "tune.m4a")).posterImageForSize({})),
              std::make_pair(160u, 120u));
    // This file has tags but no picture, and with no video frame to fall back on the answer is
    // null.
    EXPECT_FALSE(KZSandboxArtworkReader(documentFile(MediaFixture::MP3WithID3, "plain.mp3")).posterImageForSize({}));
}

TEST_F(ArtworkReaders, APortraitVideosMiddleFrameComesUprightAndItsFullSizeIsCachedOnce) {
    const NSURL url = documentFile(MediaFixture::RotatedMP4, "portrait.mp4");
    KZSandboxArtworkReader reader(url);
    EXPECT_EQ(sizeOf(reader.posterImageForSize({})), std::make_pair(120u, 160u));
    // The upright 120 x 160 frame is fitted to 60 high, so its width is 120 * 60 / 160 = 45.
    EXPECT_EQ(sizeOf(KZSandboxArtworkReader(url).posterImageForSize({60, 60})), std::make_pair(45u, 60u));
    // The full-size and the sized picture are kept under separate cache URLs, and both must be on
    // disk after the two reads.
    EXPECT_TRUE(fs::exists(KZArtworkManager::persistentCacheImageURLForSourceURL(url, {}).path()));
    EXPECT_TRUE(fs::exists(KZArtworkManager::persistentCacheImageURLForSourceURL(url, {60, 60}).path()));
}

TEST_F(ArtworkReaders, APreparedShadowMovieGivesItsMiddleFrameAndAFailingPreparationNone) {
    const std::string avi = copyMediaFixtureTo(MediaFixture::AVIMPEG4MP3, documents_ + "/old.avi");
    fs::create_directories(shadowDirectory().path());
    // The reader blocks until the preparation's finish arrives on the main queue.
    auto readOffMain = [&](const NSURL& url) {
        UIImagePtr image;
        bool done = false;
        std::thread reading([&] {
            image = KZSBSArtworkReader(url).posterImageForSize({});
            // The flag is set on the main queue, so just the main thread touches it. The image is
            // written by the reading thread and is used only after the join.
            DispatchQueue::main()->async([&] { done = true; });
        });
        EXPECT_TRUE(runMainRunLoopUntil([&] { return done; }, std::chrono::seconds(60)));
        reading.join();
        return image;
    };
    // The preparation's waits for a file still growing pass at once.
    KZPlaybackPreparator::playbackPreparatorWithSourceURL(sbsURL(NSURL::fileURLWithPath(avi)))->setSleeper([](double) {});
    EXPECT_EQ(sizeOf(readOffMain(sbsURL(NSURL::fileURLWithPath(avi)))), std::make_pair(160u, 120u));
    // There is no source to prepare, so the task fails and the reader gives null instead of
    // waiting for a movie.
    EXPECT_FALSE(readOffMain(sbsURL(NSURL::fileURLWithPath(documents_ + "/missing.avi"))));
    for (const NSURL& shadow : {sbsMp4URL(sbsURL(NSURL::fileURLWithPath(avi))), sbsMp3URL(sbsURL(NSURL::fileURLWithPath(avi)))})
        fs::remove(shadow.path());
}

TEST_F(ArtworkReaders, TheCameraRollReaderWaitsForTheImporterAndReportsItsError) {
    const NSURL url = NSURL::URLWithString("assets-library://asset/asset.MOV?id=9&ext=MOV");
    // The importer answers each request with this pair of picture and error, here no picture and
    // an error, without touching a real camera roll.
    cameraRoll_->answersAtOnce = std::make_pair(nullptr, NSError::errorWithDomain("ALAssetsLibraryErrorDomain", -3311));
    KZAssetsLibraryArtworkReader failing(url, cameraRoll_);
    EXPECT_FALSE(failing.posterImageForSize({40, 40}));
    ASSERT_TRUE(failing.parseError());
    EXPECT_EQ(failing.parseError()->code(), -3311);
    ASSERT_EQ(cameraRoll_->requests().size(), 1u);
    // The reader sends no cancel key, so its request cannot be withdrawn by key while it waits.
    EXPECT_TRUE(cameraRoll_->requests()[0].cancelKey.isNone());

    cameraRoll_->answersAtOnce = std::make_pair(solidImage(40, 30), nullptr);
    KZAssetsLibraryArtworkReader reader(url, cameraRoll_);
    EXPECT_EQ(sizeOf(reader.posterImageForSize({40, 40})), std::make_pair(40u, 30u));
    EXPECT_FALSE(reader.parseError());
    EXPECT_TRUE(reader.isFileCached());
}

TEST_F(ArtworkReaders, MusicLibraryItemsGiveTheirArtworkByPersistentID) {
    const std::string folder = inHome("Music");
    copyMediaFixtureTo(MediaFixture::M4AWithCover, folder + "/cover.m4a");
    copyMediaFixtureTo(MediaFixture::M4A, folder + "/plain.m4a");
    MPMediaLibrary::setDefaultMediaLibrary(std::make_shared<MPMediaLibrary>(folder));
    auto urlOf = [](const std::string& relativePath) {
        // Sixteen hex digits for a 64-bit ID and one byte for the closing null.
        char hex[17];
        // The ID is derived from the path relative to the library folder, so the URL can be built
        // without asking the library. Leading zeros keep it at sixteen digits.
        std::snprintf(hex, sizeof hex, "%016" PRIx64, MPMediaFileItemProperties::persistentIDForText("item", relativePath));
        return NSURL::URLWithString(std::string("ipod-lib://") + hex);
    };
    EXPECT_EQ(sizeOf(KZiPodLibraryArtworkReader(urlOf("cover.m4a")).posterImageForSize({80, 80})), std::make_pair(80u, 60u));
    EXPECT_FALSE(KZiPodLibraryArtworkReader(urlOf("plain.m4a")).posterImageForSize({80, 80}));
    // This ID is well formed but belongs to no item, while the next URL does not hold an ID at
    // all. Both give no picture.
    EXPECT_FALSE(KZiPodLibraryArtworkReader(urlOf("missing.m4a")).posterImageForSize({80, 80}));
    EXPECT_FALSE(KZiPodLibraryArtworkReader(NSURL::URLWithString("ipod-lib://not-hex")).posterImageForSize({80, 80}));
    // Hex digits are accepted in either case: fF is 15 * 16 + 15 = 255.
    EXPECT_EQ(KZiPodLibraryArtworkReader::persistentIDOfURL(NSURL::URLWithString("ipod-lib://00000000000000fF")), 255u);
    // The default library is process-wide, so it is reset before another test can see this
    // folder's items.
    MPMediaLibrary::setDefaultMediaLibrary(nullptr);
}

TEST_F(ArtworkReaders, RemoteVideosAreReadOverHTTPFromTheirDevicesURLAndNeverDownloaded) {
    const std::string served = processTemporaryPath("artwork-served").string();
    copyMediaFixtureTo(MediaFixture::MP4WithTags, served + "/movie.mp4");
    LoopbackFileServer server(served);
    // Both devices offer the same folder, one over HTTP and one by a file URL, so only the scheme
    // can explain their different answers.
    registerDevice("drive-1", KZDeviceType_Ruzizo, "http://127.0.0.1:" + std::to_string(server.port()));
    registerDevice("drive-2", KZDeviceType_Ruzizo, "file://" + served);
    const NSURL url = NSURL::URLWithString("rvd://drive-1/movie.mp4");
    EXPECT_EQ(sizeOf(KZRemoteVideoArtworkReader(url).posterImageForSize({})), std::make_pair(160u, 120u));
    // A device's URL that names a local file is not opened.
    EXPECT_FALSE(KZRemoteVideoArtworkReader(NSURL::URLWithString("rvd://drive-2/movie.mp4")).posterImageForSize({}));

    auto artwork = KZArtwork::initByReferencingURL(url, nullptr);
    auto changes = countChanges(artwork);
    // Called for its effect: the first request starts the load, and the picture is ready once the
    // change is posted.
    artwork->imageWithSize({80, 80});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return *changes == 1; }, std::chrono::seconds(30)));
    EXPECT_TRUE(artwork->imageWithSize({80, 80}));
    // The empty queue shows that the picture was read in place and no download was scheduled.
    EXPECT_TRUE(queued().empty());
    fs::remove_all(served);
}

}  // namespace
