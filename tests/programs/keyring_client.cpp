// Runs one refresh-token store operation in a process of its own, so a test
// can give it a session bus of its choice.
//   keyring_client <service> load | save <token> | clear
// Exit code: 0 done (load: token found), 3 load found none / save failed, 2 usage.

#include <cstring>

#include "account/refresh_token_store.hpp"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const char* service = argv[1];
    if (std::strcmp(argv[2], "load") == 0) return vaelmoor::load_refresh_token(service) ? 0 : 3;
    if (std::strcmp(argv[2], "save") == 0 && argc == 4) return vaelmoor::save_refresh_token(argv[3], service) ? 0 : 3;
    if (std::strcmp(argv[2], "clear") == 0) {
        vaelmoor::clear_refresh_token(service);
        return 0;
    }
    return 2;
}
