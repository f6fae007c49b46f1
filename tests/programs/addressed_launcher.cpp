// The launcher's window, record, screens and jobs as start-up opens them, with
// the peers the built-in settings would name taken from the environment:
//   LAUNCHER_API_BASE, LAUNCHER_TOKEN_ENDPOINT  the account service and token endpoint
//   LAUNCHER_CREDENTIAL_SERVICE                  the credential-store service
//   LAUNCHER_UPDATE_BASE                         both update-server bases
// Run in development mode (OVYX_DEV), as tests run the launcher.

#include <cstdlib>
#include <string>

#include "app/launcher_app.hpp"
#include "app/window_host.hpp"
#include "core/jobs.hpp"
#include "core/window_title.hpp"

namespace {

std::string env_or(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : fallback;
}

}  // namespace

int main() {
    using namespace vaelmoor;
    AccountSettings account;
    account.api_base = env_or("LAUNCHER_API_BASE", account.api_base);
    account.token_endpoint = env_or("LAUNCHER_TOKEN_ENDPOINT", account.token_endpoint);
    account.credential_service = env_or("LAUNCHER_CREDENTIAL_SERVICE", account.credential_service);
    UpdateWorkerSettings update;
    update.primary_base = env_or("LAUNCHER_UPDATE_BASE", update.primary_base);
    update.secondary_base = env_or("LAUNCHER_UPDATE_BASE", update.secondary_base);

    const std::string title(launcher_window_title);
    gui::WindowOptions options;
    options.title = title;
    end_launcher(gui::run_native(title, std::move(options),
                                 [&](gui::CreationContext& context) { return create_app(context, account, update); }));
}
