#include "update/branding.hpp"

#include <array>
#include <atomic>
#include <fstream>
#include <optional>
#include <system_error>

#include "core/base64.hpp"
#include "core/jobs.hpp"
#include "core/utf16.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"
#include "platform/process.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> migration_running{false};

constexpr std::string_view first_marker = ".branding_v1";
constexpr std::string_view first_marker_text = "Vaelmoor branding applied\n";
constexpr std::string_view second_marker = ".branding_v2";
constexpr std::string_view second_marker_text = "Shortcuts point at Vaelmoor.exe\n";
constexpr std::string_view current_launcher = "Vaelmoor.exe";
constexpr std::string_view old_launcher = "ovyx-launcher.exe";

constexpr std::string_view maker_name = "Brinwald";
constexpr std::string_view game_name = "Vaelmoor";
constexpr std::string_view display_name = "Vaelmoor: Quenmark";
constexpr std::string_view uninstall_path = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

struct RegistryPlace {
    std::string_view root;
    std::optional<std::string_view> view;  // last argument of every command
};
constexpr std::array<RegistryPlace, 2> registry_places{{{"HKCU", std::nullopt}, {"HKLM", "/reg:32"}}};

bool metadata_readable(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

bool runs_cleanly(const fs::path& program, const std::vector<std::string>& args) {
    const auto exit_code = platform::run_hidden_and_wait(program, args);
    return exit_code && *exit_code == 0;
}

void write_marker(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string shortcut_name(std::string_view prefix, std::string_view name) {
    return std::string(prefix) + std::string(name) + ".lnk";
}

void rename_shortcuts() {
    std::vector<fs::path> desktops;
    if (auto desktop = platform::user_desktop_folder()) desktops.push_back(std::move(*desktop));
    if (auto public_profile = platform::folder_from_env("PUBLIC")) desktops.push_back(*public_profile / "Desktop");
    for (const auto& desktop : desktops)
        rename_unless_exists(desktop / shortcut_name("", maker_name), desktop / shortcut_name("", game_name));

    for (const char* variable : {"APPDATA", "PROGRAMDATA"}) {
        const auto base = platform::folder_from_env(variable);
        if (!base) continue;
        const auto programs = *base / "Microsoft" / "Windows" / "Start Menu" / "Programs";
        const auto maker_folder = programs / maker_name;
        std::error_code ec;
        if (!fs::is_directory(maker_folder, ec)) continue;
        rename_unless_exists(maker_folder / shortcut_name("", maker_name), maker_folder / shortcut_name("", game_name));
        rename_unless_exists(maker_folder / shortcut_name("Uninstall ", maker_name),
                             maker_folder / shortcut_name("Uninstall ", game_name));
        rename_unless_exists(maker_folder, programs / game_name);
    }
}

std::string shortcut_script(std::string_view old_target, std::string_view new_target, std::string_view folder) {
    const std::array<std::string, 17> lines{
        "$ErrorActionPreference = 'SilentlyContinue'",
        "$old = '" + std::string(old_target) + "'; $new = '" + std::string(new_target) + "'; $dir = '" +
            std::string(folder) + "'",
        "$sh = New-Object -ComObject WScript.Shell",
        "$pins = Join-Path $env:APPDATA 'Microsoft\\Internet Explorer\\Quick Launch\\User Pinned'",
        "$links = @()",
        "foreach ($d in @([Environment]::GetFolderPath('Desktop'), "
        "[Environment]::GetFolderPath('CommonDesktopDirectory'))) {",
        "  if ($d -and (Test-Path -LiteralPath $d)) { $links += @(Get-ChildItem -LiteralPath $d -Filter *.lnk) }",
        "}",
        "foreach ($d in @([Environment]::GetFolderPath('Programs'), [Environment]::GetFolderPath('CommonPrograms'), "
        "$pins)) {",
        "  if ($d -and (Test-Path -LiteralPath $d)) { $links += @(Get-ChildItem -LiteralPath $d -Filter *.lnk "
        "-Recurse) }",
        "}",
        "foreach ($l in $links) {",
        "  try {",
        "    $s = $sh.CreateShortcut($l.FullName)",
        "    if ($s.TargetPath -ieq $old) { $s.TargetPath = $new; $s.IconLocation = \"$new,0\"; "
        "$s.WorkingDirectory = $dir; $s.Save() }",
        "  } catch { }",
        "}",
    };
    std::string script;
    for (const auto& line : lines) {
        if (!script.empty()) script.push_back('\n');
        script += line;
    }
    return script;
}

// True when PowerShell ran the script and exited with code 0.
bool repoint_shortcuts(const fs::path& install_dir) {
    const auto quoted = [](const fs::path& path) { return quote_for_powershell(platform::path_text(path)); };
    const auto script = shortcut_script(quoted(install_dir / old_launcher), quoted(install_dir / current_launcher),
                                        quoted(install_dir));
    const auto encoded = base64_encode(utf8_to_utf16le(script));
    return runs_cleanly("powershell",
                        {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand", encoded});
}

// Clears the busy flag however the migration ends.
struct RunningFlag {
    ~RunningFlag() { migration_running.store(false); }
};

}  // namespace

void migrate_branding(std::filesystem::path install_dir, const BrandingSettings& config) {
    if (migration_running.exchange(true)) return;
    const RunningFlag clear_on_return;

    if (!metadata_readable(install_dir / first_marker)) {
        rename_shortcuts();
        set_uninstall_values({{"DisplayName", std::string(display_name)},
                              {"Publisher", std::string(game_name)},
                              {"URLInfoAbout", config.website},
                              {"HelpLink", config.website},
                              {"URLUpdateInfo", config.website}},
                             config.uninstall_key);
        // Written whatever the renames and values achieved: none is retried.
        write_marker(install_dir / first_marker, first_marker_text);
    }

    const auto launcher = install_dir / current_launcher;
    if (!metadata_readable(install_dir / second_marker) && metadata_readable(launcher)) {
        const bool repointed = repoint_shortcuts(install_dir);
        set_uninstall_values({{"DisplayIcon", platform::path_text(launcher)}}, config.uninstall_key);
        if (repointed) write_marker(install_dir / second_marker, second_marker_text);
    }
}

void start_branding_migration(std::filesystem::path install_dir, BrandingSettings config) {
    spawn_job([install_dir = std::move(install_dir), config = std::move(config)]() mutable {
        migrate_branding(std::move(install_dir), config);
    });
}

void set_uninstall_values(const UninstallValues& values, std::string_view uninstall_key) {
    for (const auto& place : registry_places) {
        const std::string key =
            std::string(place.root) + "\\" + std::string(uninstall_path) + std::string(uninstall_key);
        const auto with_view = [&](std::vector<std::string> args) {
            if (place.view) args.emplace_back(*place.view);
            return args;
        };
        if (!runs_cleanly("reg", with_view({"query", key}))) continue;
        for (const auto& [name, text] : values)
            (void)platform::run_hidden_and_wait("reg",
                                                with_view({"add", key, "/v", name, "/t", "REG_SZ", "/d", text, "/f"}));
    }
}

void rename_unless_exists(std::filesystem::path from, std::filesystem::path to) {
    if (!metadata_readable(from) || metadata_readable(to)) return;
    (void)platform::rename_no_replace(from, to);
}

std::string quote_for_powershell(std::string_view text) {
    // "'" and the UTF-8 forms of U+2018 to U+201B.
    constexpr std::array<std::string_view, 5> quotes{"'", "\u2018", "\u2019", "\u201A", "\u201B"};
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        bool doubled = false;
        for (const auto quote : quotes) {
            if (!text.starts_with(quote)) continue;
            out.append(quote).append(quote);
            text.remove_prefix(quote.size());
            doubled = true;
            break;
        }
        if (doubled) continue;
        out.push_back(text.front());
        text.remove_prefix(1);
    }
    return out;
}

}  // namespace vaelmoor
