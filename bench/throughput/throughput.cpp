// Throughput of the two platform-bound hot paths, built the same for Linux
// and Windows so that the two builds can be set side by side (Google
// Benchmark is not built for mingw):
//   bench_throughput hash FILE          SHA-256 of the file (hash_local_file)
//   bench_throughput serve MIB          serves MIB MiB at /blob on 127.0.0.1, prints the port
//   bench_throughput download URL       streams the body and hashes it as it comes
// Each prints one line: bytes, seconds, MB/s (MB = 1,048,576 bytes).

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "core/sha256.hpp"
#include "net/http_client.hpp"
#include "platform/socket.hpp"
#include "update/installed_files.hpp"

namespace {

using Clock = std::chrono::steady_clock;

void report(std::uint64_t bytes, Clock::time_point started) {
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("%llu bytes in %.3f s: %.1f MB/s\n", static_cast<unsigned long long>(bytes), seconds,
                seconds > 0 ? bytes / 1048576.0 / seconds : 0.0);
}

int hash(const char* file) {
    const auto started = Clock::now();
    const auto digest = vaelmoor::hash_local_file(file);
    if (!digest) {
        std::cerr << digest.error() << '\n';
        return 1;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    std::cout << *digest << '\n';
    report(size, started);
    return 0;
}

int serve(std::uint64_t mib) {
    const std::string block(1u << 20, 'v');
    httplib::Server server;
    server.set_socket_options(
        [](auto socket) { vaelmoor::platform::bind_alone_options(static_cast<std::intptr_t>(socket)); });
    server.Get("/blob", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(mib << 20, "application/octet-stream",
                                      [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          const std::size_t start = offset % block.size();
                                          sink.write(block.data() + start, block.size() - start);
                                          return true;
                                      });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::cout << port << std::endl;
    server.listen_after_bind();
    return 0;
}

int download(const char* url) {
    auto client = vaelmoor::build_update_http_client();
    if (!client) {
        std::cerr << client.error() << '\n';
        return 1;
    }
    vaelmoor::Sha256 hasher;
    std::uint64_t bytes = 0;
    vaelmoor::HttpStreamHandlers handlers;
    handlers.on_piece = [&](std::string_view piece) {
        hasher.update(piece);
        bytes += piece.size();
        return vaelmoor::BodyFlow::go_on;
    };
    const auto started = Clock::now();
    const auto result = vaelmoor::send_streaming(vaelmoor::new_request(*client, "GET", url), handlers);
    if (!result || result->body_error) {
        std::cerr << (result ? *result->body_error : result.error()) << '\n';
        return 1;
    }
    std::cout << vaelmoor::hex_digest(hasher.finish()) << '\n';
    report(bytes, started);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc >= 3 ? argv[1] : "";
    if (command == "hash") return hash(argv[2]);
    if (command == "serve") return serve(std::stoull(argv[2]));
    if (command == "download") return download(argv[2]);
    std::cerr << "usage: bench_throughput hash FILE | serve MIB | download URL\n";
    return 2;
}
