#include "main/launcher_main.hpp"

#include <span>

#include "app/image.hpp"
#include "app/launcher_app.hpp"
#include "app/window_host.hpp"
#include "core/install_dir.hpp"
#include "core/log.hpp"
#include "core/window_title.hpp"
#include "embedded/window_icon_png.hpp"
#include "platform/crash_dumps.hpp"
#include "update/branding.hpp"
#include "update/old_launchers.hpp"
#include "update/self_update.hpp"

namespace vaelmoor {

std::expected<void, std::string> launcher_main() {
    // Before any secret is in memory.
    if (auto failed = platform::keep_out_of_crash_dumps())
        log_stderr("Warning: crash dumps may hold secrets: " + failed.message());
    if (auto install_dir = parent_dir()) {
        remove_old_launchers(*install_dir);
        if (!is_dev_mode(*install_dir)) {
            hand_over_to_current_launcher(*install_dir, launcher_exe_name());
            start_branding_migration(*install_dir);
        }
    }

    // The built-in images decode on other cores while the window comes up.
    auto images = start_decoding_images();
    const std::string title(launcher_window_title);
    gui::WindowOptions options;
    options.title = title;
    auto icon = gui::decode_png(std::span<const std::uint8_t>(window_icon_png, window_icon_png_size));
    if (icon)
        options.icon = std::move(*icon);
    else
        log_stderr("[LAUNCHER] Failed to decode ovyxicon.png for window icon: " + icon.error());

    return gui::run_native(title, std::move(options),
                           [&](gui::CreationContext& context) { return create_app(context, std::move(images)); });
}

}  // namespace vaelmoor
