// The development backend under load on loopback: 10,000 token refreshes and
// 10,000 game-ticket requests, each from 32 connections at once, against the
// real vaelmoor-devserver in a child process. Reported: requests per second
// and the 99th-percentile latency of each kind. The end-to-end tests lean on
// this backend, so it must not be what makes them slow.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/dev_backend.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace vaelmoor;
using Clock = std::chrono::steady_clock;

constexpr int connections = 32;
constexpr int requests = 10'000;

struct Session {
    std::string access_token;
    std::string refresh_token;
};

Session sign_in(httplib::Client& client) {
    const auto answer = client.Post("/auth/launcher-login",
                                    R"({"email":"dev@vaelmoor.test","password":"quenmark-dev"})", "application/json");
    if (!answer || answer->status != 200) throw std::runtime_error("sign-in failed");
    const auto tokens = nlohmann::json::parse(answer->body);
    return {tokens.at("access_token"), tokens.at("refresh_token")};
}

// One request of a kind on a kept-alive connection; false when it failed.
using Request = bool (*)(httplib::Client&, Session&);

bool refresh(httplib::Client& client, Session& session) {
    const auto answer = client.Post("/oauth2/token", httplib::Params{{"grant_type", "refresh_token"},
                                                                     {"client_id", "ovyx-launcher"},
                                                                     {"refresh_token", session.refresh_token}});
    if (!answer || answer->status != 200) return false;
    // Rotation: the next refresh of this connection must use the new token.
    session.refresh_token = nlohmann::json::parse(answer->body).at("refresh_token");
    return true;
}

bool game_ticket(httplib::Client& client, Session& session) {
    const auto answer = client.Post("/auth/game-token", {{"Authorization", "Bearer " + session.access_token}}, "{}",
                                    "application/json");
    return answer && answer->status == 200;
}

struct LoadResult {
    double seconds = 0;
    std::vector<double> latencies_ms;
    int failures = 0;
};

LoadResult run_load(const std::string& base_url, Request request) {
    // Sessions are made before the clock starts: sign-in is a password
    // check, which is slow on purpose.
    std::vector<std::unique_ptr<httplib::Client>> clients;
    std::vector<Session> sessions;
    for (int i = 0; i < connections; ++i) {
        clients.push_back(std::make_unique<httplib::Client>(base_url));
        clients.back()->set_keep_alive(true);
        // As libcurl does for the launcher.
        clients.back()->set_tcp_nodelay(true);
        sessions.push_back(sign_in(*clients.back()));
    }
    std::vector<std::vector<double>> latencies(connections);
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            const int share = requests / connections + (c < requests % connections ? 1 : 0);
            latencies[c].reserve(share);
            for (int i = 0; i < share; ++i) {
                const auto begin = Clock::now();
                if (!request(*clients[c], sessions[c])) ++failures;
                latencies[c].push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    LoadResult result;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& part : latencies) result.latencies_ms.insert(result.latencies_ms.end(), part.begin(), part.end());
    result.failures = failures;
    return result;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void BM_BackendLoad(benchmark::State& state, Request request) {
    test::TempDir dir;
    test::DevBackend backend({VAELMOOR_DEVSERVER_PATH, dir / "accounts.sqlite"}, dir / "backend.log");
    for (auto _ : state) {
        const auto result = run_load(backend.base_url(), request);
        state.SetIterationTime(result.seconds);
        state.counters["requests"] = static_cast<double>(result.latencies_ms.size());
        state.counters["failures"] = result.failures;
        state.counters["req/s"] = static_cast<double>(result.latencies_ms.size()) / result.seconds;
        state.counters["p50_ms"] = percentile(result.latencies_ms, 0.50);
        state.counters["p99_ms"] = percentile(result.latencies_ms, 0.99);
        if (result.failures > 0) state.SkipWithError("some requests failed");
    }
}

BENCHMARK_CAPTURE(BM_BackendLoad, token_refresh, refresh)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BackendLoad, game_ticket, game_ticket)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
