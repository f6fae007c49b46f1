/*
 * Finds the game client, starts it with the player's ticket, and ties the launcher's life to it.
 * start_game_client looks up the executable, builds its arguments and hands both to spawn_client,
 * which leaves a job waiting on the child. The launcher's window is hidden only after a successful
 * start, and the launcher closes when the client exits.
 */
#include "account/game_client.hpp"

#include <system_error>

#include "core/jobs.hpp"
#include "core/log.hpp"
#include "platform/window.hpp"

namespace vaelmoor {

namespace fs = std::filesystem;

std::optional<fs::path> find_game_client(const fs::path& install_dir, const fs::path& current_dir) {
    // The name outranks the folder: a client with the current name in current_dir is chosen over
    // one with the legacy name in install_dir.
    const fs::path candidates[] = {
        install_dir / game_client_name,
        current_dir / game_client_name,
        install_dir / legacy_game_client_name,
        current_dir / legacy_game_client_name,
    };
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (fs::exists(fs::status(candidate, ec))) return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> game_client_arguments(const std::string& ticket, const std::string& server,
                                               const std::optional<std::uint16_t>& refresh_port,
                                               const std::optional<std::string>& refresh_secret) {
    std::vector<std::string> args{"--ticket", ticket, "--server", server};
    // Port and secret are passed only as a pair. With both there are eight arguments; with either
    // missing, just the four for ticket and server.
    if (refresh_port && refresh_secret) {
        args.insert(args.end(), {"--refresh-port", std::to_string(*refresh_port), "--refresh-secret", *refresh_secret});
    }
    return args;
}

namespace {

// The client's working folder is set before it is looked up, so a relative
// path would be taken from the wrong place; a bare name would even be
// searched for on PATH.
fs::path runnable_path(const fs::path& executable) {
    if (executable.is_absolute()) return executable;
    std::error_code ec;
    fs::path absolute = fs::absolute(executable, ec);
    // The leading "." puts a separator in the path, which keeps a bare name from being searched
    // for on PATH.
    return ec ? fs::path(".") / executable : absolute;
}

std::expected<void, std::string> spawn_client(GameClientFields& app, const fs::path& executable,
                                              std::vector<std::string> args) {
    const fs::path parent = executable.parent_path();
    platform::SpawnOptions options;
    // The parent is empty when the client was found by bare name, which happens once current_dir
    // has been cleared; install_dir then serves as working folder.
    options.working_dir = runnable_path(parent.empty() ? app.install_dir : parent);
    auto child = platform::spawn_process(runnable_path(executable), args, options);
    if (!child) {
        log_stderr("[LAUNCHER] Failed to spawn client: " + child.error());
        return std::unexpected("Could not start the game: " + child.error());
    }
    app.client_running = true;
    // The job takes ownership of the child, since this function returns while the client is still
    // running. The lambda is mutable so that it can move its capture on.
    spawn_job([owned = std::move(*child)]() mutable { watch_client_exit(std::move(owned)); });
    return {};
}

}  // namespace

std::expected<void, std::string> start_game_client(GameClientFields app, const std::string& ticket,
                                                   const std::function<void()>& minimize_viewport,
                                                   const GameClientSettings& settings) {
    const std::string& server = app.server == GameServer::test ? settings.server_test : settings.server_global;
    std::error_code ec;
    fs::path current_dir = fs::current_path(ec);
    // An empty folder turns its candidates into bare names, so the look-up goes on without an
    // error.
    if (ec) current_dir.clear();

    const auto executable = find_game_client(app.install_dir, current_dir);
    if (!executable) {
        log_stderr("[LAUNCHER] No game client found: " + std::string(game_client_name) + " is missing");
        return std::unexpected("Could not start the game: " + std::string(game_client_name) + " is missing");
    }
    // A window hidden with nothing started would leave the player nothing
    // to press.
    auto started =
        spawn_client(app, *executable, game_client_arguments(ticket, server, app.refresh_port, app.refresh_secret));
    if (!started) return started;

    platform::hide_window_from_taskbar(settings.window_title);
    if (minimize_viewport) minimize_viewport();
    return {};
}

// Blocks until the client ends, so it needs a thread of its own. The result of the wait is
// dropped: the launcher exits with 0 even after a client that failed.
void watch_client_exit(platform::ChildProcess child) {
    (void)child.wait();
    log_stderr("[LAUNCHER] Client exited; closing launcher.");
    platform::exit_process(0);
}

}  // namespace vaelmoor
