// download_file of a 1 GiB file from a loopback server against `curl -o` of
// the same address, each in a child process of its own so that the peak
// resident memory of the download alone can be read. "ratio" is the
// throughput of ours over curl's (goal: at least 0.8); "ours_peak_MiB" the
// download's peak resident memory (goal: under 64).
//
//   bench_download                      runs the comparison
//   bench_download --fetch URL DEST SHA one download_file, for the comparison

#include "update/download.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/sha256.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace {

using namespace vaelmoor;

constexpr std::size_t file_size = std::size_t(1) << 30;
constexpr std::size_t block_size = std::size_t(1) << 20;

// The served content: one pseudo-random MiB, repeated.
const std::string& block() {
    static const std::string bytes = [] {
        std::string b(block_size, '\0');
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        for (auto& c : b) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            c = static_cast<char>(x);
        }
        return b;
    }();
    return bytes;
}

std::string content_hash() {
    Sha256 sha;
    for (std::size_t done = 0; done < file_size; done += block_size) sha.update(block());
    return hex_digest(sha.finish());
}

struct ChildRun {
    double seconds = 0;
    int exit_code = -1;
};

// Runs the program with its error output thrown away and its standard output
// in `output`; its wall time.
ChildRun run_child(const std::vector<std::string>& argv, const std::filesystem::path& output = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

void BM_DownloadAgainstCurl(benchmark::State& state) {
    const std::string hash = content_hash();
    test::LoopbackServer server;
    server.routes().Get("/files/big.pak", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(file_size, "application/octet-stream",
                                 [](size_t offset, size_t length, httplib::DataSink& sink) {
                                     const std::size_t at = offset % block_size;
                                     const std::size_t n = std::min(length, block_size - at);
                                     return sink.write(block().data() + at, n);
                                 });
    });
    server.start();
    const std::string url = server.base_url() + "/files/big.pak";
    test::TempDir dir;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

    for (auto _ : state) {
        // Each starts with no dirty pages of the other's file being written
        // back beside it.
        ::sync();
        const ChildRun curl = run_child({"curl", "-s", "-o", (dir / "curl.pak").string(), url});
        ::sync();
        const ChildRun ours =
            run_child({self, "--fetch", url, (dir / "ours.pak").string(), hash}, dir / "ours-peak.txt");
        const double ours_peak_mib = std::stod(test::read_file(dir / "ours-peak.txt")) / 1024.0;
        if (curl.exit_code != 0 || ours.exit_code != 0) {
            state.SkipWithError("a download failed");
            break;
        }
        if (std::filesystem::file_size(dir / "ours.pak") != file_size) {
            state.SkipWithError("wrong size");
            break;
        }
        state.SetIterationTime(ours.seconds);
        state.counters["curl_s"] = curl.seconds;
        state.counters["ours_s"] = ours.seconds;
        state.counters["ratio"] = curl.seconds / ours.seconds;  // throughput, ours / curl
        state.counters["ours_MiB/s"] = 1024.0 / ours.seconds;
        state.counters["ours_peak_MiB"] = ours_peak_mib;
        std::filesystem::remove(dir / "curl.pak");
        std::filesystem::remove(dir / "ours.pak");
    }
}
BENCHMARK(BM_DownloadAgainstCurl)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int fetch(const std::string& url, const std::string& destination, const std::string& hash) {
    auto client = build_update_http_client();
    if (!client) return 2;
    auto status = make_update_status();
    auto result = download_file(*client, url, destination, hash, file_size, *status, "big.pak");
    if (!result) {
        std::cerr << result.error() << '\n';
        return 1;
    }
    // The peak resident set of this process, in KiB. (The spawning parent's
    // would count in getrusage's figure; VmHWM starts afresh at exec.)
    std::ifstream status_file("/proc/self/status");
    for (std::string line; std::getline(status_file, line);) {
        if (line.starts_with("VmHWM:")) std::cout << std::stol(line.substr(6)) << '\n';
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--fetch") == 0) return fetch(argv[2], argv[3], argv[4]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
