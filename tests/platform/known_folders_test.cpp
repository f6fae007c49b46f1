/*
 * Sets environment variables for the length of a scope and checks which folders are derived from
 * them. The desktop lookup goes from the configuration folder to user-dirs.dirs and then to
 * Desktop below HOME, while folder_from_env reads a single variable. The environment is shared by
 * the whole process, so every change goes through an EnvGuard.
 */
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;

TEST(UserDesktopFolder, FollowsTheUserDirsFileAndFallsBackToDesktopInHome) {
    struct Case {
        const char* name;
        std::optional<std::string> user_dirs;  // contents of user-dirs.dirs; none: no file
        std::string expected;                  // "~" stands for the home folder
    };
    // A line that cannot be used counts as no line and leads to the fallback: commented out,
    // relative or unquoted. "$HOMEPAGE/x" only begins like $HOME and must not become home plus
    // "PAGE/x". In the escaped case the file holds a\"b and the folder is a"b.
    const Case cases[] = {
        {"no file", std::nullopt, "~/Desktop"},
        {"relative to home", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "~/Schreibtisch"},
        {"with spaces, comments and other folders",
         "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\n  XDG_DESKTOP_DIR=\"$HOME/Mein Desktop\"\n",
         "~/Mein Desktop"},
        {"absolute", "XDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk"},
        {"escaped quote", "XDG_DESKTOP_DIR=\"$HOME/a\\\"b\"\n", "~/a\"b"},
        {"the later assignment wins", "XDG_DESKTOP_DIR=\"$HOME/one\"\nXDG_DESKTOP_DIR=\"$HOME/two\"\n", "~/two"},
        {"commented out", "# XDG_DESKTOP_DIR=\"$HOME/commented\"\n", "~/Desktop"},
        {"relative value is ignored", "XDG_DESKTOP_DIR=\"desk\"\n", "~/Desktop"},
        {"unquoted value is ignored", "XDG_DESKTOP_DIR=$HOME/bare\n", "~/Desktop"},
        {"a longer variable is not home", "XDG_DESKTOP_DIR=\"$HOMEPAGE/x\"\n", "~/Desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        // The home folder is never created, so the expected results cannot depend on the desktop
        // folder existing.
        const auto home = root / "home";
        test::EnvGuard home_guard("HOME", home.string());
        // The configuration folder lies beside home, not in it, so the file is found only by way
        // of XDG_CONFIG_HOME.
        test::EnvGuard config_guard("XDG_CONFIG_HOME", (root / "config").string());
        if (c.user_dirs) test::write_file(root / "config" / "user-dirs.dirs", *c.user_dirs);
        // "~/two" becomes the home path plus "/two"; "/srv/desk" has no tilde and is compared as
        // it stands.
        const auto expected = c.expected.starts_with("~") ? home.string() + c.expected.substr(1) : c.expected;
        EXPECT_EQ(platform::user_desktop_folder(), fs::path(expected));
    }
}

TEST(UserDesktopFolder, WithoutConfigHomeTheFileIsReadBelowHome) {
    test::TempDir home;
    test::EnvGuard home_guard("HOME", home.path().string());
    test::EnvGuard config_guard("XDG_CONFIG_HOME", std::nullopt);
    test::write_file(home / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    EXPECT_EQ(platform::user_desktop_folder(), home / "Bureau");
}

TEST(UserDesktopFolder, NoneWithoutAnAbsoluteHome) {
    // Unset, empty and relative all give no folder, not even the Desktop fallback, which would
    // otherwise depend on the working directory.
    for (const std::optional<std::string>& home :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("relative/home")}) {
        test::EnvGuard home_guard("HOME", home);
        EXPECT_EQ(platform::user_desktop_folder(), std::nullopt) << home.value_or("(unset)");
    }
}

TEST(FolderFromEnv, TheValueAsAPathAndNoneWhenUnsetOrEmpty) {
    {
        test::EnvGuard guard("APPDATA", "/data/Roaming");
        EXPECT_EQ(platform::folder_from_env("APPDATA"), fs::path("/data/Roaming"));
    }
    {
        // An empty value is treated like an unset one; as a path it would be empty and anything
        // joined to it relative.
        test::EnvGuard guard("APPDATA", "");
        EXPECT_EQ(platform::folder_from_env("APPDATA"), std::nullopt);
    }
    {
        test::EnvGuard guard("APPDATA", std::nullopt);
        EXPECT_EQ(platform::folder_from_env("APPDATA"), std::nullopt);
    }
}

}  // namespace
}  // namespace vaelmoor
