/*
 * Plays two requests that write the same chunk against one upload item, without a server or a
 * network. Numbers from beginChunk stand for the requests, and their pieces are interleaved by
 * hand to show which bytes acceptChunk takes. At the end the size, the checksum and the file must
 * be those of the 1600 bytes sent.
 */
#include "app/HubServer/KZHubServerUploadItem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/HubServer/KZHubUploadChecksum.h"
#include "platform/foundation/ns_path_utilities.h"
#include "tests/support/temporary_home.h"

namespace {

std::string uploadItemFileContents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A chunk is taken only as the request that wrote it left it: a request for the same bytes begun
// meanwhile (the client sent the chunk again) takes over, and what is taken is summed whole, once.
TEST(KZHubServerUploadItem, AChunkIsTakenOnlyAsTheRequestWritingItLeftIt) {
    TemporaryHome home("hub-upload-item");
    std::filesystem::create_directories(NSTemporaryDirectory());
    KZHubServerUploadItem upload("up-1");
    upload.setTemporaryMediaFilePath(NSTemporaryDirectory() + "media");
    std::string bytes(1600, '\0');
    // The factor 37 is odd, so the pattern repeats only after 256 bytes and a piece written at a
    // wrong place shows.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + 11);

    const auto first = upload.beginChunk();
    upload.writeChunkPiece(first, bytes.data(), 1000);
    // Only 1000 of the 1200 bytes were written. The refusal changes nothing, so the same chunk is
    // taken right after with its true length.
    EXPECT_FALSE(upload.acceptChunk(0, 1200)) << "bytes that never came";
    ASSERT_TRUE(upload.acceptChunk(0, 1000));

    const auto earlier = upload.beginChunk();
    upload.writeChunkPiece(earlier, bytes.data() + 1000, 600);
    // Beginning again cuts the file back to 1000 bytes and sets the written count to zero, which
    // drops the 600 bytes of the earlier request.
    const auto later = upload.beginChunk();
    upload.writeChunkPiece(later, bytes.data() + 1000, 300);
    EXPECT_FALSE(upload.acceptChunk(1000, 600)) << "the earlier request's bytes were cut away";
    // This piece carries a stale number and is ignored: the count stays at the later request's
    // 300.
    upload.writeChunkPiece(earlier, bytes.data() + 1300, 300);
    EXPECT_FALSE(upload.acceptChunk(1000, 600)) << "the earlier request no longer writes";
    upload.writeChunkPiece(later, bytes.data() + 1300, 300);
    ASSERT_TRUE(upload.acceptChunk(1000, 600));
    // The accepted size is 1600 by now, so offset 1000 no longer matches.
    EXPECT_FALSE(upload.acceptChunk(1000, 600)) << "taken twice";

    EXPECT_EQ(upload.receivedMediaFileSize(), 1600u);
    // The two accepted parts, 0 to 1000 and 1000 to 1600, must add up to the sum of all the bytes
    // taken in one go.
    EXPECT_EQ(upload.checksum(), KZHubUploadChecksumPart(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0));
    upload.finishChunks();
    EXPECT_TRUE(uploadItemFileContents(upload.temporaryMediaFilePath()) == bytes);
}

}  // namespace
