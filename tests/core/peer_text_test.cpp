#include "core/peer_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vaelmoor {
namespace {

TEST(PeerText, ControlAndSeparatorCharactersBecomeEscapes) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain text, \xC3\xA9t\xC3\xA9 \xE2\x9C\x93", "plain text, \xC3\xA9t\xC3\xA9 \xE2\x9C\x93"},
        {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
        {"next\xC2\x85line\xE2\x80\xA8sep\xE2\x80\xA9para", "next\\u0085line\\u2028sep\\u2029para"},
        {"bad \xFF\xC3 bytes", "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"},
        {"back\\slash stays", "back\\slash stays"},
    };
    for (const auto& c : cases) EXPECT_EQ(peer_text(c.in), c.out) << c.in;
}

TEST(PeerText, EverySecretIsMarkedWhereverItStands) {
    EXPECT_EQ(peer_text("Bearer tok.en1 and tok.en1tok.en1", {"tok.en1"}),
              "Bearer [redacted] and [redacted][redacted]");
    EXPECT_EQ(peer_text("code=abc&verifier=xyz", {"abc", "xyz", ""}), "code=[redacted]&verifier=[redacted]");
    // A secret split by a control character is found before escaping.
    EXPECT_EQ(peer_text("s\nt", {"s\nt"}), "[redacted]");
    // A mark holding a secret's text is not marked again.
    EXPECT_EQ(peer_text("redacted", {"redacted"}), "[redacted]");
}

TEST(PeerText, LongTextIsCutAfterWholeCharacters) {
    EXPECT_EQ(peer_text(std::string(10, 'x'), {}, 10), std::string(10, 'x'));
    EXPECT_EQ(peer_text(std::string(11, 'x'), {}, 10), std::string(10, 'x') + "...");
    // Counted in characters, an escape as one, never cut inside either.
    EXPECT_EQ(peer_text("\xC3\xA9\xC3\xA9\xC3\xA9", {}, 2), "\xC3\xA9\xC3\xA9...");
    EXPECT_EQ(peer_text("a\n\nb", {}, 2), "a\\n...");
    EXPECT_EQ(peer_text(std::string(5000, 'y')).size(), peer_text_log_characters + 3);
}

}  // namespace
}  // namespace vaelmoor
