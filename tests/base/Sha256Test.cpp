// SHA-256 against the published test vectors, and the block boundaries where padding goes wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Sha256.h"

namespace Tarvelin {
namespace {

std::string digestOf(const std::string& text) {
    return sha256Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(Sha256, PublishedVectors) {
    struct Vector {
        std::string message;
        const char* digest;
    };
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& v : vectors) EXPECT_EQ(digestOf(v.message), v.digest) << v.message.size() << " bytes";
}

// 55 bytes still fit the length in the last block, 56 do not; 64 fill a block exactly. Fed in
// pieces of every size, the digest must not change.
TEST(Sha256, PiecesAndPaddingBoundariesGiveTheSameDigest) {
    const std::vector<std::pair<size_t, const char*>> lengths = {
        {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& [length, digest] : lengths) {
        const std::string message(length, 'a');
        EXPECT_EQ(digestOf(message), digest) << length;
        for (size_t piece : {1u, 3u, 63u}) {
            Sha256 sha;
            for (size_t at = 0; at < message.size(); at += piece)
                sha.add(reinterpret_cast<const uint8_t*>(message.data()) + at, std::min(piece, message.size() - at));
            EXPECT_EQ(hexOf(sha.finish()), digest) << length << " in pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace Tarvelin
