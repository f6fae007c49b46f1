#pragma once

// Starting the game client with a ticket, and ending the launcher with it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/game_server.hpp"
#include "core/window_title.hpp"
#include "platform/process.hpp"
#include "vaelmoor/settings.hpp"

namespace vaelmoor {

inline constexpr std::string_view game_client_name = "Vaelmoor-Game.exe";
inline constexpr std::string_view legacy_game_client_name = "ovyx-client.exe";

// The application record's fields the start reads, and the one it sets.
struct GameClientFields {
    const std::filesystem::path& install_dir;
    GameServer server;
    const std::optional<std::uint16_t>& refresh_port;
    const std::optional<std::string>& refresh_secret;
    bool& client_running;
};

struct GameClientSettings {
    std::string server_global{settings::server_global};
    std::string server_test{settings::server_test};
    std::string window_title{launcher_window_title};
};

// The first of the client names, in the installation folder and then in
// `current_dir`, whose metadata can be read.
std::optional<std::filesystem::path> find_game_client(const std::filesystem::path& install_dir,
                                                      const std::filesystem::path& current_dir);

// "--ticket", "--server", and the refresh endpoint's port and secret only
// when it has both.
std::vector<std::string> game_client_arguments(const std::string& ticket, const std::string& server,
                                               const std::optional<std::uint16_t>& refresh_port,
                                               const std::optional<std::string>& refresh_secret);

// On a game ticket: starts the client in its own folder and a watcher that
// ends the launcher when it exits, then takes the launcher's window off the
// taskbar and minimises it (`minimize_viewport` is the window host's
// minimise command). When no client could be started the window stays as it
// is and the error says why, for the player to read.
std::expected<void, std::string> start_game_client(GameClientFields app, const std::string& ticket,
                                                   const std::function<void()>& minimize_viewport,
                                                   const GameClientSettings& settings = {});

// The watcher thread's body: waits for the client, then ends the process
// with code 0.
[[noreturn]] void watch_client_exit(platform::ChildProcess child);

}  // namespace vaelmoor
