// The branding migration against real folders and the stand-in "reg" and
// "powershell" programs, which record every run.

#include "update/branding.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/base64.hpp"
#include "support/env_guard.hpp"
#include "support/stand_in.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;
using test::RecordedRun;

const BrandingSettings test_settings{"TestGame_is1", "https://vaelmoor.test/play"};

struct Place {
    std::string root;
    std::vector<std::string> view;
};
const Place per_user{"HKCU", {}};
const Place per_machine{"HKLM", {"/reg:32"}};

std::string key_at(const Place& place) {
    return place.root + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TestGame_is1";
}

RecordedRun with_view(RecordedRun run, const Place& place) {
    run.insert(run.end(), place.view.begin(), place.view.end());
    return run;
}

RecordedRun query(const Place& place) { return with_view({"reg", "query", key_at(place)}, place); }

RecordedRun add(const Place& place, const std::string& name, const std::string& text) {
    return with_view({"reg", "add", key_at(place), "/v", name, "/t", "REG_SZ", "/d", text, "/f"}, place);
}

std::vector<RecordedRun> first_values(const Place& place) {
    const std::string site = test_settings.website;
    return {add(place, "DisplayName", "Vaelmoor: Quenmark"), add(place, "Publisher", "Vaelmoor"),
            add(place, "URLInfoAbout", site), add(place, "HelpLink", site), add(place, "URLUpdateInfo", site)};
}

std::vector<RecordedRun> concat(std::initializer_list<std::vector<RecordedRun>> parts) {
    std::vector<RecordedRun> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The encoded script of the first "powershell" run, so that runs can be
// compared whole; the script itself is checked on its own.
RecordedRun powershell_run_of(const std::vector<RecordedRun>& runs) {
    std::string encoded;
    for (const auto& run : runs)
        if (!run.empty() && run[0] == "powershell") {
            encoded = run.back();
            break;
        }
    return {"powershell", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand", encoded};
}

fs::path start_menu(const fs::path& base) { return base / "Microsoft" / "Windows" / "Start Menu" / "Programs"; }

class BrandingMigration : public ::testing::Test {
protected:
    BrandingMigration() {
        for (auto& [name, value] : test::migration_sandbox_env(root_.path(), VAELMOOR_TEST_PROGRAMS_DIR))
            set_env(name, value);
        fs::create_directories(install_);
        fs::create_directories(bin_);
        provide("reg");
        provide("powershell");
        set_env("PATH", bin_.string());
        set_env("STAND_IN_RECORD", (root_ / "runs.jsonl").string());
    }

    // Newest first, so that a variable set twice gets its first value back.
    ~BrandingMigration() override {
        while (!guards_.empty()) guards_.pop_back();
    }

    // Puts a stand-in on this test's PATH, which holds nothing else.
    void provide(const std::string& program) {
        fs::create_symlink(fs::path(VAELMOOR_TEST_PROGRAMS_DIR) / program, bin_ / program);
    }

    void set_env(const std::string& name, std::optional<std::string> value) {
        guards_.push_back(std::make_unique<test::EnvGuard>(name, std::move(value)));
    }

    void install_current_launcher() { test::write_file(install_ / "Vaelmoor.exe", "launcher"); }
    std::vector<RecordedRun> runs() const { return test::recorded_runs(root_ / "runs.jsonl"); }
    void migrate() { migrate_branding(install_, test_settings); }
    std::string icon() const { return (install_ / "Vaelmoor.exe").string(); }

    test::TempDir root_;
    // Users with an apostrophe in their name get one in the folder, too.
    const fs::path install_ = root_ / "O'Brien's Games" / "Vaelmoor";
    const fs::path bin_ = root_ / "bin";
    const fs::path desktop_ = root_ / "home" / "Desktop";
    const fs::path public_desktop_ = root_ / "Public" / "Desktop";
    const fs::path user_programs_ = start_menu(root_ / "AppData");
    const fs::path common_programs_ = start_menu(root_ / "ProgramData");

private:
    std::vector<std::unique_ptr<test::EnvGuard>> guards_;
};

TEST_F(BrandingMigration, FreshInstallationWritesTheValuesAtBothPlacesAndBothMarkers) {
    install_current_launcher();
    // Without the rights for HKLM its writes fail; nothing depends on them.
    set_env("STAND_IN_EXIT_REG_ADD_HKLM", "5");
    migrate();

    const auto recorded = runs();
    EXPECT_EQ(recorded, concat({{query(per_user)},
                                first_values(per_user),
                                {query(per_machine)},
                                first_values(per_machine),
                                {powershell_run_of(recorded)},
                                {query(per_user), add(per_user, "DisplayIcon", icon())},
                                {query(per_machine), add(per_machine, "DisplayIcon", icon())}}));
    EXPECT_EQ(test::read_file(install_ / ".branding_v1"), "Vaelmoor branding applied\n");
    EXPECT_EQ(test::read_file(install_ / ".branding_v2"), "Shortcuts point at Vaelmoor.exe\n");
}

// The three paths are the only variable part; each keeps its apostrophes
// inside its quoted string by doubling them.
TEST_F(BrandingMigration, EncodedCommandIsTheShortcutScriptInUtf16WithoutByteOrderMark) {
    install_current_launcher();
    migrate();

    const auto encoded = powershell_run_of(runs()).back();
    const auto bytes = base64_decode(encoded);
    ASSERT_TRUE(bytes) << bytes.error();
    ASSERT_EQ(bytes->size() % 2, 0u);
    std::string script;
    for (std::size_t i = 0; i < bytes->size(); i += 2) {
        ASSERT_EQ((*bytes)[i + 1], 0) << "a non-ASCII unit at byte " << i;
        script.push_back(static_cast<char>((*bytes)[i]));
    }

    const std::string folder = root_.path().string() + "/O''Brien''s Games/Vaelmoor";
    const std::string expected =
        "$ErrorActionPreference = 'SilentlyContinue'\n"
        "$old = '" +
        folder + "/ovyx-launcher.exe'; $new = '" + folder + "/Vaelmoor.exe'; $dir = '" + folder +
        "'\n"
        "$sh = New-Object -ComObject WScript.Shell\n"
        "$pins = Join-Path $env:APPDATA 'Microsoft\\Internet Explorer\\Quick Launch\\User Pinned'\n"
        "$links = @()\n"
        "foreach ($d in @([Environment]::GetFolderPath('Desktop'), "
        "[Environment]::GetFolderPath('CommonDesktopDirectory'))) {\n"
        "  if ($d -and (Test-Path -LiteralPath $d)) { $links += @(Get-ChildItem -LiteralPath $d -Filter *.lnk) }\n"
        "}\n"
        "foreach ($d in @([Environment]::GetFolderPath('Programs'), [Environment]::GetFolderPath('CommonPrograms'), "
        "$pins)) {\n"
        "  if ($d -and (Test-Path -LiteralPath $d)) { $links += @(Get-ChildItem -LiteralPath $d -Filter *.lnk "
        "-Recurse) }\n"
        "}\n"
        "foreach ($l in $links) {\n"
        "  try {\n"
        "    $s = $sh.CreateShortcut($l.FullName)\n"
        "    if ($s.TargetPath -ieq $old) { $s.TargetPath = $new; $s.IconLocation = \"$new,0\"; "
        "$s.WorkingDirectory = $dir; $s.Save() }\n"
        "  } catch { }\n"
        "}";
    EXPECT_EQ(script, expected);
}

TEST_F(BrandingMigration, RenamesTheShortcutsOnBothDesktopsAndTheMakersFolderInBothStartMenus) {
    test::write_file(desktop_ / "Brinwald.lnk", "user desktop");
    test::write_file(public_desktop_ / "Brinwald.lnk", "public desktop");
    for (const auto& programs : {user_programs_, common_programs_}) {
        test::write_file(programs / "Brinwald" / "Brinwald.lnk", "game");
        test::write_file(programs / "Brinwald" / "Uninstall Brinwald.lnk", "uninstall");
        test::write_file(programs / "Brinwald" / "Manual.lnk", "manual");
    }
    migrate();

    EXPECT_EQ(test::read_file(desktop_ / "Vaelmoor.lnk"), "user desktop");
    EXPECT_EQ(test::read_file(public_desktop_ / "Vaelmoor.lnk"), "public desktop");
    EXPECT_FALSE(fs::exists(desktop_ / "Brinwald.lnk"));
    EXPECT_FALSE(fs::exists(public_desktop_ / "Brinwald.lnk"));
    for (const auto& programs : {user_programs_, common_programs_}) {
        EXPECT_FALSE(fs::exists(programs / "Brinwald")) << programs;
        EXPECT_EQ(test::read_file(programs / "Vaelmoor" / "Vaelmoor.lnk"), "game");
        EXPECT_EQ(test::read_file(programs / "Vaelmoor" / "Uninstall Vaelmoor.lnk"), "uninstall");
        EXPECT_EQ(test::read_file(programs / "Vaelmoor" / "Manual.lnk"), "manual");
    }
}

TEST_F(BrandingMigration, ExistingNewNamesAreNeverReplaced) {
    // A desktop with both shortcuts.
    test::write_file(desktop_ / "Brinwald.lnk", "old");
    test::write_file(desktop_ / "Vaelmoor.lnk", "new");
    // A Start Menu that already has the game's folder beside the maker's.
    test::write_file(user_programs_ / "Brinwald" / "Brinwald.lnk", "game");
    test::write_file(user_programs_ / "Brinwald" / "Uninstall Brinwald.lnk", "uninstall");
    test::write_file(user_programs_ / "Vaelmoor" / "Vaelmoor.lnk", "already there");
    // A file under the maker's name is not the maker's folder.
    test::write_file(common_programs_ / "Brinwald", "a file");
    migrate();

    EXPECT_EQ(test::read_file(desktop_ / "Brinwald.lnk"), "old");
    EXPECT_EQ(test::read_file(desktop_ / "Vaelmoor.lnk"), "new");
    EXPECT_EQ(test::read_file(user_programs_ / "Brinwald" / "Vaelmoor.lnk"), "game");
    EXPECT_EQ(test::read_file(user_programs_ / "Brinwald" / "Uninstall Vaelmoor.lnk"), "uninstall");
    EXPECT_FALSE(fs::exists(user_programs_ / "Brinwald" / "Brinwald.lnk"));
    EXPECT_EQ(test::read_file(user_programs_ / "Vaelmoor" / "Vaelmoor.lnk"), "already there");
    EXPECT_FALSE(fs::exists(user_programs_ / "Vaelmoor" / "Uninstall Vaelmoor.lnk"));
    EXPECT_EQ(test::read_file(common_programs_ / "Brinwald"), "a file");
    EXPECT_FALSE(fs::exists(common_programs_ / "Vaelmoor"));
    EXPECT_TRUE(fs::exists(install_ / ".branding_v1"));
}

TEST_F(BrandingMigration, EntryInNeitherPlaceAddsNothingAndStillMarksTheFirstStep) {
    install_current_launcher();
    set_env("STAND_IN_EXIT_REG_QUERY_HKCU", "1");
    set_env("STAND_IN_EXIT_REG_QUERY_HKLM", "1");
    migrate();

    const auto recorded = runs();
    EXPECT_EQ(recorded, concat({{query(per_user), query(per_machine)},
                                {powershell_run_of(recorded)},
                                {query(per_user), query(per_machine)}}));
    EXPECT_EQ(test::read_file(install_ / ".branding_v1"), "Vaelmoor branding applied\n");
    EXPECT_TRUE(fs::exists(install_ / ".branding_v2"));
}

TEST_F(BrandingMigration, EntryOnlyPerMachineGetsTheValuesThereAlone) {
    set_env("STAND_IN_EXIT_REG_QUERY_HKCU", "1");
    migrate();
    EXPECT_EQ(runs(), concat({{query(per_user), query(per_machine)}, first_values(per_machine)}));
}

TEST_F(BrandingMigration, WithoutTheCurrentLauncherTheSecondStepWaitsForIt) {
    migrate();
    EXPECT_EQ(runs(),
              concat({{query(per_user)}, first_values(per_user), {query(per_machine)}, first_values(per_machine)}));
    EXPECT_TRUE(fs::exists(install_ / ".branding_v1"));
    EXPECT_FALSE(fs::exists(install_ / ".branding_v2"));

    // An update brings it; the next start does the second step alone.
    install_current_launcher();
    const auto before = runs().size();
    migrate();
    const auto recorded = runs();
    EXPECT_EQ(std::vector<RecordedRun>(recorded.begin() + static_cast<std::ptrdiff_t>(before), recorded.end()),
              concat({{powershell_run_of(recorded)},
                      {query(per_user), add(per_user, "DisplayIcon", icon())},
                      {query(per_machine), add(per_machine, "DisplayIcon", icon())}}));
    EXPECT_TRUE(fs::exists(install_ / ".branding_v2"));
}

TEST_F(BrandingMigration, AScriptThatDidNotSucceedIsTriedAgainAtTheNextStart) {
    for (const bool powershell_missing : {true, false}) {
        SCOPED_TRACE(powershell_missing ? "powershell missing" : "powershell exits with 1");
        fs::remove_all(install_);
        fs::remove(root_ / "runs.jsonl");
        fs::create_directories(install_);
        install_current_launcher();
        test::write_file(install_ / ".branding_v1", "");
        if (powershell_missing) fs::remove(bin_ / "powershell");
        test::EnvGuard failing("STAND_IN_EXIT_POWERSHELL",
                               powershell_missing ? std::nullopt : std::optional<std::string>("1"));
        migrate();

        // "DisplayIcon" is written whatever the script did.
        const std::vector<RecordedRun> display_icon{query(per_user), add(per_user, "DisplayIcon", icon()),
                                                    query(per_machine), add(per_machine, "DisplayIcon", icon())};
        const auto recorded = runs();
        EXPECT_EQ(recorded, powershell_missing ? display_icon : concat({{powershell_run_of(recorded)}, display_icon}));
        EXPECT_FALSE(fs::exists(install_ / ".branding_v2"));

        if (powershell_missing) provide("powershell");
        test::EnvGuard working("STAND_IN_EXIT_POWERSHELL", "0");
        fs::remove(root_ / "runs.jsonl");
        migrate();
        const auto again = runs();
        EXPECT_EQ(again, concat({{powershell_run_of(again)}, display_icon}));
        EXPECT_EQ(test::read_file(install_ / ".branding_v2"), "Shortcuts point at Vaelmoor.exe\n");
    }
}

TEST_F(BrandingMigration, AMarkerOfAnyKindSkipsItsStep) {
    install_current_launcher();
    test::write_file(desktop_ / "Brinwald.lnk", "old");
    fs::create_directories(install_ / ".branding_v1");
    migrate();
    const auto recorded = runs();
    EXPECT_EQ(recorded, concat({{powershell_run_of(recorded)},
                                {query(per_user), add(per_user, "DisplayIcon", icon())},
                                {query(per_machine), add(per_machine, "DisplayIcon", icon())}}));
    EXPECT_TRUE(fs::is_directory(install_ / ".branding_v1"));
    EXPECT_TRUE(fs::exists(desktop_ / "Brinwald.lnk"));

    // With both markers nothing runs at all.
    fs::remove(root_ / "runs.jsonl");
    migrate();
    EXPECT_EQ(runs(), std::vector<RecordedRun>{});
}

// Lets a held "powershell" run go and waits for the migration around it,
// also when an assertion ends the test early.
class HeldMigration {
public:
    HeldMigration(fs::path gate, std::function<void()> migration)
        : gate_(std::move(gate)), thread_(std::move(migration)) {}
    ~HeldMigration() { release(); }
    void release() {
        if (!thread_.joinable()) return;
        test::write_file(gate_, "");
        thread_.join();
    }

private:
    fs::path gate_;
    std::thread thread_;
};

TEST_F(BrandingMigration, AStartWhileOneRunsReturnsAtOnceAndALaterStartRunsAgain) {
    install_current_launcher();
    set_env("STAND_IN_GATE", (root_ / "gate").string());
    HeldMigration first(root_ / "gate", [this] { migrate(); });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (runs().size() < 13 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto held = runs();
    ASSERT_EQ(held.size(), 13u);
    ASSERT_EQ(held.back()[0], "powershell");

    migrate();  // returns without waiting, though the first is held
    EXPECT_EQ(runs(), held);
    EXPECT_FALSE(fs::exists(install_ / ".branding_v2"));

    first.release();
    EXPECT_TRUE(fs::exists(install_ / ".branding_v2"));

    // The busy flag is clear again: with the first marker gone, its step reruns.
    fs::remove(install_ / ".branding_v1");
    fs::remove(root_ / "runs.jsonl");
    migrate();
    EXPECT_EQ(runs(),
              concat({{query(per_user)}, first_values(per_user), {query(per_machine)}, first_values(per_machine)}));
    EXPECT_TRUE(fs::exists(install_ / ".branding_v1"));
}

enum class Kind { none, file, folder, dangling_link };

void make(const fs::path& path, Kind kind, const std::string& text) {
    switch (kind) {
        case Kind::none:
            break;
        case Kind::file:
            test::write_file(path, text);
            break;
        case Kind::folder:
            test::write_file(path / "inside", text);
            break;
        case Kind::dangling_link:
            fs::create_symlink(path.parent_path() / "nowhere", path);
            break;
    }
}

// What lies at `path`: "none", "link", "file:" or "folder:" with the text.
std::string found_at(const fs::path& path) {
    const auto status = fs::symlink_status(path);
    if (!fs::exists(status)) return "none";
    if (fs::is_symlink(status)) return "link";
    if (fs::is_directory(status)) return "folder:" + test::read_file(path / "inside");
    return "file:" + test::read_file(path);
}

TEST(RenameUnlessExists, MovesOnlyAnExistingSourceToAFreeTarget) {
    struct Case {
        const char* name;
        Kind source;
        Kind target;
        std::string source_after;
        std::string target_after;
    };
    const Case cases[] = {
        {"file to a free name", Kind::file, Kind::none, "none", "file:source"},
        {"folder with contents to a free name", Kind::folder, Kind::none, "none", "folder:source"},
        {"missing source", Kind::none, Kind::none, "none", "none"},
        {"source that is a dangling link", Kind::dangling_link, Kind::none, "link", "none"},
        {"file onto a file", Kind::file, Kind::file, "file:source", "file:target"},
        {"file onto a folder", Kind::file, Kind::folder, "file:source", "folder:target"},
        {"folder onto a folder", Kind::folder, Kind::folder, "folder:source", "folder:target"},
        // No metadata behind the link, but the name is taken all the same.
        {"file onto a dangling link", Kind::file, Kind::dangling_link, "file:source", "link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        make(dir / "from", c.source, "source");
        make(dir / "to", c.target, "target");
        rename_unless_exists(dir / "from", dir / "to");
        EXPECT_EQ(found_at(dir / "from"), c.source_after);
        EXPECT_EQ(found_at(dir / "to"), c.target_after);
    }
}

TEST(QuoteForPowershell, DoublesEveryQuoteThatWouldEndTheString) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"C:\\Games\\Vaelmoor", "C:\\Games\\Vaelmoor"},
        {"C:\\Users\\O'Brien", "C:\\Users\\O''Brien"},
        {"''", "''''"},
        {"'edge'", "''edge''"},
        {"Zo\u00eb \"quoted\" $env:x `n", "Zo\u00eb \"quoted\" $env:x `n"},
        // Typographic quotes end a single-quoted string in PowerShell too.
        {"O\u2019Brien \u2018x\u2019 \u201Ay\u201B",
         "O\u2019\u2019Brien \u2018\u2018x\u2019\u2019 \u201A\u201Ay\u201B\u201B"},
        {"\u201C\u201D", "\u201C\u201D"},
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(quote_for_powershell(text), quoted) << text;
}

}  // namespace
}  // namespace vaelmoor
