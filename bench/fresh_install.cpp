// A fresh installation of 400 files of 16 KiB from a loopback mirror that
// answers every request after 25 ms, as a distant mirror does, against
// `curl -Z --parallel-max 16` fetching the same 400 files from the same
// server. Ours is timed from the worker's look for its folder (its
// "Install dir: " line) to its end, just after "version.json"; it also
// fetches the news and the signed manifest, and checks every file before
// and after. Five rounds; "ratio_N" is curl's time over ours in round N,
// "ratio_median" the median of them (goal: at least 1).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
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

constexpr int file_count = 400;
constexpr std::size_t file_size = 16 * 1024;
constexpr auto answer_delay = std::chrono::milliseconds(25);
constexpr int parallel = 16;
constexpr int rounds = 5;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The error stream goes nowhere while it lives: the worker logs every file.
class QuietStderr {
public:
    QuietStderr() : saved_(::dup(STDERR_FILENO)) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    ~QuietStderr() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

// `curl -Z` of every address into `folder`; its wall time, or -1.
double run_parallel_curl(const std::vector<std::string>& urls, const std::filesystem::path& folder) {
    const auto config = folder / "curl.config";
    {
        std::ofstream out(config);
        for (std::size_t i = 0; i < urls.size(); ++i)
            out << "url = \"" << urls[i] << "\"\noutput = \"" << (folder / ("f" + std::to_string(i))).string()
                << "\"\n";
    }
    const std::string max = std::to_string(parallel);
    const std::string config_path = config.string();
    std::vector<char*> argv{const_cast<char*>("curl"),
                            const_cast<char*>("-s"),
                            const_cast<char*>("-f"),
                            const_cast<char*>("-Z"),
                            const_cast<char*>("--parallel-max"),
                            const_cast<char*>(max.c_str()),
                            const_cast<char*>("-K"),
                            const_cast<char*>(config_path.c_str()),
                            nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    const double seconds = seconds_since(start);
    posix_spawn_file_actions_destroy(&actions);
    return status == 0 ? seconds : -1.0;
}

void BM_FreshInstallAgainstParallelCurl(benchmark::State& state) {
    ::unsetenv("OVYX_DEV");
    std::map<std::string, std::string, std::less<>> served;  // path under /updates/ -> body
    nlohmann::json manifest = {
        {"version", "3.0.0"}, {"build_time", "2026-01-01T00:00:00Z"}, {"files", nlohmann::json::object()}};
    std::mt19937_64 random(7);
    std::vector<std::string> paths;
    for (int i = 0; i < file_count; ++i) {
        std::string content(file_size, '\0');
        for (auto& c : content) c = static_cast<char>(random());
        const std::string path = "data/d" + std::to_string(i / 40) + "/f" + std::to_string(i) + ".bin";
        manifest["files"][path] = {{"hash", hex_digest(sha256(content))}, {"size", content.size()}};
        served["files/" + path] = std::move(content);
        paths.push_back(path);
    }
    auto key = ReleaseKey::generate();
    auto signed_manifest = key ? sign_manifest(manifest.dump(), *key) : std::unexpected(key.error());
    if (!signed_manifest) {
        state.SkipWithError(signed_manifest.error().c_str());
        return;
    }
    served["manifest.json"] = *signed_manifest;
    served["news.txt"] = "Welcome back!\n";

    test::LoopbackServer server;
    // Threads enough that no connection waits for another one's.
    server.routes().new_task_queue = [] { return new httplib::ThreadPool(4 * parallel); };
    // A head and its body written apart would otherwise wait out the
    // client's delayed acknowledgement, as no real mirror makes it wait.
    server.routes().set_tcp_nodelay(true);
    // And keeps a connection for as long as the client wants it.
    server.routes().set_keep_alive_max_count(100000);
    // The server library listens with a backlog of 5: a burst of 16 connects
    // then loses some and waits a second for the retry. A real mirror's
    // backlog is far longer, so the listening socket gets one here.
    int listening = -1;
    server.routes().set_socket_options([&listening](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });
    server.routes().Get(R"(/updates/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
        std::this_thread::sleep_for(answer_delay);
        const auto it = served.find(req.matches[1].str());
        if (it == served.end()) {
            res.status = 404;
            return;
        }
        res.set_content(it->second, "application/octet-stream");
    });
    server.start();
    if (listening < 0 || ::listen(listening, 256) != 0) {
        state.SkipWithError("cannot lengthen the listening backlog");
        return;
    }
    std::vector<std::string> urls;
    for (const auto& path : paths) urls.push_back(server.base_url() + "/updates/files/" + path);

    for (auto _ : state) {
        double ours_total = 0;
        std::vector<double> ratios;
        for (int round = 1; round <= rounds; ++round) {
            test::TempDir dir;
            const auto folder = dir / "Vaelmoor";
            std::filesystem::create_directories(folder);
            Clock::time_point start;
            UpdateWorkerSettings settings;
            settings.primary_base = server.base_url() + "/updates";
            settings.secondary_base = server.base_url() + "/mirror";
            settings.release_pubkey = key->public_key_hex();
            settings.install_dir = [&]() -> std::expected<std::filesystem::path, std::string> {
                start = Clock::now();
                return folder;
            };
            settings.start_branding = nullptr;
            auto status = make_update_status();
            double ours = 0;
            {
                QuietStderr quiet;
                update_worker(status, settings);
                ours = seconds_since(start);
            }
            const auto end = *status->snapshot();
            if (end.status_text != "Ready to play!" || !std::filesystem::exists(folder / "version.json")) {
                state.SkipWithError(("the installation ended with " + end.status_text).c_str());
                return;
            }
            const auto curl_folder = dir / "curl";
            std::filesystem::create_directories(curl_folder);
            const double curl = run_parallel_curl(urls, curl_folder);
            if (curl < 0) {
                state.SkipWithError("curl -Z failed");
                return;
            }
            const std::string n = std::to_string(round);
            state.counters["ours_s_" + n] = ours;
            state.counters["curl_Z_s_" + n] = curl;
            state.counters["ratio_" + n] = curl / ours;
            ratios.push_back(curl / ours);
            ours_total += ours;
        }
        std::ranges::sort(ratios);
        state.counters["ratio_median"] = ratios[ratios.size() / 2];
        state.SetIterationTime(ours_total / rounds);
    }
}
BENCHMARK(BM_FreshInstallAgainstParallelCurl)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
