#include "app/launcher_app.hpp"

#include <future>

#include "account/startup_sign_in.hpp"
#include "account/ticket_refresh_server.hpp"
#include "app/frame_update.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/gui_layer.hpp"
#include "core/install_dir.hpp"

namespace vaelmoor {

LauncherApp::LauncherApp(AuthEventSender sender, AuthEventReceiver receiver)
    : auth_sender(std::move(sender)), auth_receiver(std::move(receiver)) {}

void LauncherApp::update(gui::Frame& frame) { update_frame(*this, frame); }

ImagesInFlight start_decoding_images() {
    return std::async(std::launch::async, [] { return std::make_unique<ui::DecodedImages>(); });
}

std::unique_ptr<LauncherApp> build_app(gui::CreationContext& context, const AccountSettings& account,
                                       const UpdateWorkerSettings& update, ImagesInFlight images) {
    // The fonts, then the textures: before any job starts, so that the first frame
    // has everything it draws with. The images decode on other cores while
    // the fonts bake here, if they are not decoding already.
    if (!images.valid()) images = start_decoding_images();
    ui::ensure_fonts(context.gui);
    auto decoded = images.get();
    ui::BuiltTextures built = ui::make_textures(context.load_texture, *decoded);
    decoded.reset();

    auto status = make_update_status();
    auto install_dir = parent_dir();
    run_update_thread(status, update);

    // The account-event channel exists before any account job starts.
    auto [sender, receiver] = make_auth_event_channel();
    // With a stored refresh token the player is signed in silently; the
    // screens stay signed out until that job reports.
    start_startup_sign_in(sender, account);

    auto app = std::make_unique<LauncherApp>(std::move(sender), std::move(receiver));
    app->account = account;
    app->textures = built.textures;
    app->background.image = std::move(built.bg_image);
    app->update_status = std::move(status);
    if (install_dir) app->install_dir = *install_dir;
    // The game client's way to a fresh ticket; its secret goes nowhere but to
    // that server and the client's command line.
    if (auto endpoint = start_ticket_refresh_server(account)) {
        app->refresh_port = endpoint->port;
        app->refresh_secret = std::move(endpoint->secret);
    }
    return app;
}

namespace {

void install_missing_loaders(gui::CreationContext& context) {
    if (ui::GuiLayer* layer = ui::layer_of(context.gui)) {
        if (!layer->images.has(ui::ImageKind::raster)) layer->images.install(ui::make_png_loader());
        if (!layer->images.has(ui::ImageKind::svg)) layer->images.install(ui::make_svg_loader());
    }
}

}  // namespace

std::unique_ptr<gui::GuiApp> create_app(gui::CreationContext& context, ImagesInFlight images) {
    install_missing_loaders(context);
    return build_app(context, {}, {}, std::move(images));
}

std::unique_ptr<gui::GuiApp> create_app(gui::CreationContext& context, const AccountSettings& account,
                                        const UpdateWorkerSettings& update) {
    install_missing_loaders(context);
    return build_app(context, account, update);
}

}  // namespace vaelmoor
