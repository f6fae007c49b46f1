#include "update/release_version.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "update/manifest.hpp"

namespace vaelmoor {
namespace {

TEST(CompareVersions, FollowsSemanticVersionOrder) {
    // Each text is older than the next.
    const std::vector<std::string> ascending{
        "0.0.0",
        "0.0.9",
        "0.1.0",
        "1.0.0-1",
        "1.0.0-2",
        "1.0.0-10",
        "1.0.0-alpha",
        "1.0.0-alpha.1",
        "1.0.0-alpha.2",
        "1.0.0-alpha.10",
        "1.0.0-alpha.beta",
        "1.0.0-beta",
        "1.0.0-rc.1",
        "1.0.0",
        "1.0.1",
        "1.9.0",
        "1.10.0",
        "2.0.0",
        "10.0.0",
        "99999999999999999999.0.0",
    };
    for (std::size_t i = 0; i < ascending.size(); ++i)
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            const auto order = compare_versions(ascending[i], ascending[j]);
            ASSERT_TRUE(order) << ascending[i] << " vs " << ascending[j];
            EXPECT_EQ(*order == 0, i == j) << ascending[i] << " vs " << ascending[j];
            EXPECT_EQ(*order < 0, i < j) << ascending[i] << " vs " << ascending[j];
        }
}

TEST(CompareVersions, BuildMetadataAndLeadingZerosDoNotOrder) {
    EXPECT_EQ(compare_versions("1.2.3+build.7", "1.2.3"), std::weak_ordering::equivalent);
    EXPECT_EQ(compare_versions("1.2.3-rc.1+a", "1.2.3-rc.1+b"), std::weak_ordering::equivalent);
    EXPECT_EQ(compare_versions("01.2.3", "1.2.3"), std::weak_ordering::equivalent);
}

TEST(CompareVersions, TextsThatAreNoVersionCannotBeOrdered) {
    for (const std::string_view text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "1.2.x", "1.2.3-", "1.2.3+", "1.2.3-a..b",
                                        "1.2.3-a_b", " 1.2.3", "1.2.3 ", "1..3", "-1.2.3"}) {
        EXPECT_FALSE(compare_versions(text, "1.0.0")) << text;
        EXPECT_FALSE(compare_versions("1.0.0", text)) << text;
    }
}

TEST(DowngradeRefusal, OnlyAnOlderOrUnorderableReleaseOverARecordedOneIsRefused) {
    struct Case {
        std::string version, installed;
        std::optional<std::string> refusal;
    };
    const std::vector<Case> cases{
        {"2.0.0", "2.0.0", std::nullopt},
        {"2.0.1", "2.0.0", std::nullopt},
        {"2.0.0", "2.0.0-rc.1", std::nullopt},
        {"anything", "0.0.0", std::nullopt},
        {"1.0.0", "not a version", std::nullopt},
        {"1.0.0", "2.0.0", "Manifest is older than the installed release (manifest 1.0.0, installed 2.0.0)"},
        {"2.0.0-rc.1", "2.0.0", "Manifest is older than the installed release (manifest 2.0.0-rc.1, installed 2.0.0)"},
        {"2", "1.0.0", "Manifest version is not a semantic version (manifest 2, installed 1.0.0)"},
    };
    for (const auto& c : cases) EXPECT_EQ(downgrade_refusal(c.version, c.installed), c.refusal) << c.version;
}

TEST(InstalledVersion, IsTheRecordedOneOrNoneAtAll) {
    test::TempDir dir;
    EXPECT_EQ(installed_version(dir.path()), "0.0.0");
    test::write_file(dir / "version.json", "{\"version\": \"2.1.0\"");
    EXPECT_EQ(installed_version(dir.path()), "0.0.0");
    Manifest manifest;
    manifest.version = "2.1.0";
    test::write_file(dir / "version.json", write_manifest_pretty(manifest));
    EXPECT_EQ(installed_version(dir.path()), "2.1.0");
}

}  // namespace
}  // namespace vaelmoor
