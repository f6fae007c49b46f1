// The update worker's check of an installation that is already up to date:
// 10,000 files of 1 KiB to 1 MiB (sizes spread evenly on a log scale, about
// 1.4 GiB; with the argument 1 spread evenly, about 5 GiB), a signed manifest
// served over loopback, against `openssl dgst -sha256` over
// the same files. Two rounds; "ratio_N" is openssl's time over ours in round
// N with the workers of this machine (goal: at least 5), "one_core_s_N" our
// time when the walk hashes every file itself.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/sha256.hpp"
#include "release_signing.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"
#include "update/update_worker.hpp"

extern char** environ;

namespace {

using namespace vaelmoor;
using Clock = std::chrono::steady_clock;

constexpr int file_count = 10'000;

struct Installation {
    std::vector<std::string> paths;  // relative to the folder
    nlohmann::json manifest;
    std::uint64_t bytes = 0;
};

Installation make_installation(const std::filesystem::path& folder, bool even_sizes) {
    Installation made;
    made.manifest = {{"version", "2.0.0"}, {"build_time", "2026-01-01T00:00:00Z"}, {"files", nlohmann::json::object()}};
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> exponent(10.0, 20.0);  // 2^10 to 2^20 bytes
    std::uniform_int_distribution<std::size_t> bytes(1 << 10, 1 << 20);
    std::string content;
    for (int i = 0; i < file_count; ++i) {
        const auto size = even_sizes ? bytes(random) : static_cast<std::size_t>(std::pow(2.0, exponent(random)));
        content.resize(size);
        std::uint64_t x = random();
        for (std::size_t k = 0; k + 8 <= size; k += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(content.data() + k, &x, 8);
        }
        const std::string path = "data/d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".bin";
        test::write_file(folder / path, content);
        made.manifest["files"][path] = {{"hash", hex_digest(sha256(content))}, {"size", size}};
        made.paths.push_back(path);
        made.bytes += size;
    }
    return made;
}

double run_openssl(const std::filesystem::path& folder, const std::vector<std::string>& paths) {
    std::vector<char*> argv{const_cast<char*>("openssl"), const_cast<char*>("dgst"), const_cast<char*>("-sha256")};
    for (const auto& p : paths) argv.push_back(const_cast<char*>(p.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const auto start = Clock::now();
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return status == 0 ? seconds : -1.0;
}

void BM_UpToDateCheckAgainstOpenssl(benchmark::State& state) {
    ::unsetenv("OVYX_DEV");
    test::TempDir dir;
    const auto folder = dir / "Vaelmoor";
    const Installation installation = make_installation(folder, state.range(0) == 1);
    // Written back now, so that the disk's writing does not fall into a round.
    ::sync();
    auto key = ReleaseKey::generate();
    auto signed_manifest = key ? sign_manifest(installation.manifest.dump(), *key) : std::unexpected(key.error());
    if (!signed_manifest) {
        state.SkipWithError(signed_manifest.error().c_str());
        return;
    }
    test::LoopbackServer server;
    server.routes().Get("/updates/manifest.json", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(*signed_manifest, "application/json");
    });
    server.start();

    UpdateWorkerSettings settings;
    settings.primary_base = server.base_url() + "/updates";
    settings.secondary_base = server.base_url() + "/mirror";
    settings.release_pubkey = key->public_key_hex();
    settings.install_dir = [&]() -> std::expected<std::filesystem::path, std::string> { return folder; };

    // Seconds of one whole check with `workers`, or none when it did not end
    // up to date.
    const auto check = [&](std::size_t workers) -> std::optional<double> {
        settings.file_check_workers = workers;
        auto status = make_update_status();
        const auto start = Clock::now();
        update_worker(status, settings);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (status->snapshot()->status_text != "Ready to play!") {
            state.SkipWithError(("the check ended with " + status->snapshot()->status_text).c_str());
            return std::nullopt;
        }
        return seconds;
    };

    for (auto _ : state) {
        double ours_total = 0;
        for (int round = 1; round <= 2; ++round) {
            const auto ours = check(default_file_check_workers());
            const auto one_core = check(1);
            if (!ours || !one_core) return;
            const double openssl = run_openssl(folder, installation.paths);
            if (openssl < 0) {
                state.SkipWithError("openssl dgst failed");
                return;
            }
            const std::string n = std::to_string(round);
            state.counters["ours_s_" + n] = *ours;
            state.counters["one_core_s_" + n] = *one_core;
            state.counters["openssl_s_" + n] = openssl;
            state.counters["ratio_" + n] = openssl / *ours;
            ours_total += *ours;
        }
        state.SetIterationTime(ours_total / 2);
    }
    state.counters["GiB"] = static_cast<double>(installation.bytes) / (1 << 30);
    state.counters["workers"] = static_cast<double>(default_file_check_workers());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_UpToDateCheckAgainstOpenssl)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
