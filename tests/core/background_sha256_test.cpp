#include "core/background_sha256.hpp"

#include <gtest/gtest.h>

namespace vaelmoor {
namespace {

// Sizes around the 1 MiB buffers and past the eight of them, fed in pieces
// that never line up with a buffer.
TEST(BackgroundSha256, GivesTheDigestOfEverythingFedInOrder) {
    constexpr std::size_t mib = std::size_t(1) << 20;
    for (const std::size_t size : {std::size_t(0), std::size_t(1), mib - 1, mib, mib + 1, 11 * mib + 12345}) {
        std::string data(size, '\0');
        for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 11));
        BackgroundSha256 hasher;
        std::string_view rest = data;
        for (std::size_t piece = 1; !rest.empty(); piece = piece * 3 % 100'003 + 1) {
            const std::size_t n = std::min(piece, rest.size());
            hasher.update(rest.substr(0, n));
            rest.remove_prefix(n);
        }
        EXPECT_EQ(hex_digest(hasher.finish()), hex_digest(sha256(data))) << size;
    }
}

TEST(BackgroundSha256, CanBeDroppedUnfinished) {
    BackgroundSha256 hasher;
    hasher.update(std::string(3 << 20, 'x'));
}

}  // namespace
}  // namespace vaelmoor
