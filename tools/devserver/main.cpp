// vaelmoor-devserver: the launcher's four peers on one loopback port, for
// development and end-to-end tests. See --help.

#include <httplib.h>
#include <malloc.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "backend.hpp"
#include "core/log.hpp"
#include "listen_address.hpp"
#include "platform/socket.hpp"

namespace {

using namespace vaelmoor;
using namespace vaelmoor::devserver;

constexpr std::string_view usage =
    "usage: vaelmoor-devserver [--listen HOST:PORT] [--database FILE] [--release DIR]\n"
    "                          [--release-key FILE] [--access-token-lifetime SECONDS]\n"
    "\n"
    "  --listen     loopback address to serve on (default 127.0.0.1:8787; port 0 picks one)\n"
    "  --database   SQLite file of the accounts (default vaelmoor-dev.sqlite)\n"
    "  --release    release folder: files/ (the installation), news.txt, release.json\n"
    "               ({\"version\", \"update_message\", \"deleted_files\"}), served under\n"
    "               /updates and /mirror with a manifest signed at start\n"
    "  --release-key  Ed25519 key that signs the manifest (default: the build's development key)\n"
    "\n"
    "Registering an e-mail address at bad-gateway.test answers 502, at server-error.test 500.";

struct Options {
    std::string listen = "127.0.0.1:8787";
    std::string database = "vaelmoor-dev.sqlite";
    std::optional<std::string> release;
    std::string release_key = VAELMOOR_DEV_RELEASE_KEY;
    std::chrono::seconds access_token_lifetime{900};
};

std::expected<Options, std::string> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 == argc) return std::unexpected(std::string(name) + " needs a value");
        const std::string value = argv[++i];
        if (name == "--listen") {
            options.listen = value;
        } else if (name == "--database") {
            options.database = value;
        } else if (name == "--release") {
            options.release = value;
        } else if (name == "--release-key") {
            options.release_key = value;
        } else if (name == "--access-token-lifetime") {
            long seconds = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (error != std::errc() || end != value.data() + value.size() || seconds <= 0)
                return std::unexpected("--access-token-lifetime needs a positive number of seconds");
            options.access_token_lifetime = std::chrono::seconds(seconds);
        } else {
            return std::unexpected("unknown option " + std::string(name));
        }
    }
    return options;
}

void log_line(const std::string& line) { log_stderr("[DEVSERVER] " + line); }

int run(const Options& options) {
    const auto address = parse_listen_address(options.listen);
    if (!address) {
        log_line("Error: " + address.error());
        return 2;
    }
    auto store = AccountStore::open(options.database);
    if (!store) {
        log_line("Error: " + store.error());
        return 1;
    }
    if (auto seeded = seed_dev_account(**store); !seeded) {
        log_line("Error: cannot seed the development account: " + seeded.error());
        return 1;
    }
    const auto signer = IdTokenSigner::create();
    if (!signer) {
        log_line("Error: " + signer.error());
        return 1;
    }
    std::optional<ReleaseSite> release;
    if (options.release) {
        if (options.release_key.empty()) {
            log_line("Error: this build has no development release key; pass --release-key");
            return 1;
        }
        auto site = load_release_site(*options.release, options.release_key);
        if (!site) {
            log_line("Error: release " + *options.release + ": " + site.error());
            return 1;
        }
        log_line("Update server: release " + site->version + " (" + std::to_string(site->files.size()) +
                 " files) under /updates and /mirror");
        release = std::move(*site);
    } else {
        log_line("Update server: no release folder given; /updates and /mirror answer 404");
    }

    httplib::Server server;
    // A second backend on a port in use must fail, not share its connections.
    int listening = -1;
    server.set_socket_options([&listening](auto socket) {
        platform::bind_alone_options(static_cast<std::intptr_t>(socket));
        listening = socket;
    });
    // Each connection holds a thread while it is open. Short waits for the
    // next bytes and for the next request on a kept-alive connection let a
    // peer that dawdles go soon, and enough threads stay for everyone else
    // (32 connections at once in the load benchmark never queue).
    server.new_task_queue = [] { return new httplib::ThreadPool(256); };
    server.set_read_timeout(std::chrono::seconds(2));
    server.set_keep_alive_timeout(3);
    // An answer goes out as head and body; without this the body waits for
    // the peer's delayed acknowledgement of the head.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000);
    const std::string host = address->host.find(':') == std::string::npos ? address->host : "[" + address->host + "]";
    int port = address->port;
    if (port == 0) {
        port = server.bind_to_any_port(address->host);
    } else if (!server.bind_to_port(address->host, port)) {
        port = -1;
    }
    if (port < 0) {
        log_line("Error: cannot listen on " + options.listen);
        return 1;
    }
    // cpp-httplib listens with a backlog of 5, so a burst of connections
    // (64 sign-ins at once) had some of them reset; listening again widens it.
    if (::listen(listening, SOMAXCONN) != 0) {
        log_line("Error: cannot listen on " + options.listen + ": " + std::strerror(errno));
        return 1;
    }
    BackendOptions backend;
    backend.lifetimes.access_token = options.access_token_lifetime;
    backend.public_base = "http://" + host + ":" + std::to_string(port);
    install_backend(server, **store, *signer, std::move(release), backend);

    // Ctrl+C or a kill stops the server, so the database is closed cleanly.
    std::thread stopper([&server] {
        sigset_t stop_signals;
        sigemptyset(&stop_signals);
        sigaddset(&stop_signals, SIGINT);
        sigaddset(&stop_signals, SIGTERM);
        int signal = 0;
        sigwait(&stop_signals, &signal);
        server.stop();
    });
    stopper.detach();

    log_line("Accounts in " + options.database);
    log_line("Seeded development account: e-mail " + std::string(seeded_email) + ", password " +
             std::string(seeded_password));
    log_line("Listening on " + backend.public_base);
    const bool served = server.listen_after_bind();
    log_line("Stopped");
    return served ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // A password check's 16 MiB would otherwise stay in the heap of each
    // thread that ran one (glibc raises its threshold for mapping large
    // blocks after the first is freed): fixed, they go back when freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Blocked before any thread starts, so only the stopper receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::puts(usage.data());
        return 0;
    }
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "vaelmoor-devserver: %s\n%s\n", options.error().c_str(), usage.data());
        return 2;
    }
    return run(*options);
}
