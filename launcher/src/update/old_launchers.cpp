#include "update/old_launchers.hpp"

#include <array>
#include <system_error>

#include "core/ascii.hpp"
#include "core/log.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"

namespace vaelmoor {
namespace {

constexpr std::string_view current_launcher_name = "Vaelmoor.exe";
constexpr std::string_view old_launcher_name = "ovyx-launcher.exe";
constexpr std::uintmax_t min_handover_size = 1'000'000;

}  // namespace

void remove_old_launchers(const std::filesystem::path& install_dir) {
    const std::array<std::string, 2> leftovers{std::string(current_launcher_name) + ".old",
                                               std::string(old_launcher_name) + ".old"};
    for (const auto& name : leftovers) {
        const auto path = install_dir / name;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) continue;
        if (!std::filesystem::remove(path, ec) && ec)
            log_stderr("Warning: Failed to remove old launcher: " + ec.message());
    }
}

void hand_over_to_current_launcher(const std::filesystem::path& install_dir, std::string_view own_name) {
    if (!ascii_iequals(own_name, old_launcher_name)) return;
    const auto current = install_dir / current_launcher_name;
    std::error_code ec;
    const auto size = std::filesystem::file_size(current, ec);
    if (ec || size <= min_handover_size) return;

    platform::SpawnOptions options;
    options.working_dir = install_dir;
    auto child = platform::spawn_process(current, platform::command_line_arguments(), options);
    if (!child) return;
    platform::exit_process(0);
}

}  // namespace vaelmoor
