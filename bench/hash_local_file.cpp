// hash_local_file on a 1 GiB file against `openssl dgst -sha256` of the same
// file, both from the page cache, in one run. "ratio" is openssl's time over
// ours: 1.0 means as fast, the goal is at least 0.9.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "platform/process.hpp"
#include "update/installed_files.hpp"

namespace {

namespace fs = std::filesystem;
// 2^30 bytes, an exact multiple of the 1 MiB chunk written below, so the file comes out at exactly
// this size after 1024 writes.
constexpr std::size_t file_size = std::size_t{1} << 30;

// Owns the test file: the constructor writes it and the destructor deletes it.
struct BigFile {
    fs::path path;
    BigFile() {
        // The process id in the name keeps two runs at the same time from writing to the same
        // file.
        path = fs::temp_directory_path() / ("vaelmoor-bench-hash-" + std::to_string(::getpid()) + ".bin");
        std::ofstream out(path, std::ios::binary);
        // The fixed seed gives the same bytes in every run.
        std::mt19937_64 random(42);
        // 1,048,576 / 8 = 131,072 words, refilled for each write so that the chunks differ.
        std::vector<std::uint64_t> chunk((std::size_t{1} << 20) / sizeof(std::uint64_t));
        for (std::size_t written = 0; written < file_size; written += chunk.size() * sizeof(std::uint64_t)) {
            for (auto& word : chunk) word = random();
            out.write(reinterpret_cast<const char*>(chunk.data()),
                      static_cast<std::streamsize>(chunk.size() * sizeof(std::uint64_t)));
        }
    }
    ~BigFile() { fs::remove(path); }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time includes starting the process and waiting for its exit, not only the hashing. A
// negative result means failure.
double time_openssl(const fs::path& file) {
    const auto start = std::chrono::steady_clock::now();
    vaelmoor::platform::SpawnOptions options;
    options.stdout_mode = vaelmoor::platform::StdStream::null;
    auto child = vaelmoor::platform::spawn_process("openssl", {"dgst", "-sha256", file.string()}, options);
    // A wait that gives no exit code counts as code 1, so it takes the failure path too.
    if (!child || child->wait().value_or(1) != 0) return -1;
    return seconds_since(start);
}

double time_ours(const fs::path& file) {
    const auto start = std::chrono::steady_clock::now();
    const auto hash = vaelmoor::hash_local_file(file);
    // Keeps the compiler from dropping a result that is otherwise only tested for success.
    benchmark::DoNotOptimize(hash);
    return hash ? seconds_since(start) : -1;
}

void BM_HashLocalFile1GiBAgainstOpenssl(benchmark::State& state) {
    // Static, so the file is written once even if the library calls this function several times,
    // and removed when the program exits.
    static BigFile file;
    (void)time_ours(file.path);  // into the page cache
    double ours_total = 0;
    double openssl_total = 0;
    // The order flips in every iteration, so neither side always runs right after the other.
    bool ours_first = true;
    for (auto _ : state) {
        double ours;
        double openssl;
        if (ours_first) {
            ours = time_ours(file.path);
            openssl = time_openssl(file.path);
        } else {
            openssl = time_openssl(file.path);
            ours = time_ours(file.path);
        }
        ours_first = !ours_first;
        // Checked before the totals are touched, since -1 would otherwise be added as a time.
        if (ours < 0 || openssl < 0) {
            state.SkipWithError("hashing failed");
            return;
        }
        // The reported time is ours alone; openssl's shows up only in the counters.
        state.SetIterationTime(ours);
        ours_total += ours;
        openssl_total += openssl;
    }
    const double gib = static_cast<double>(file_size) / (1 << 30);
    // With 5 iterations in 2.5 s altogether this gives 1 * 5 / 2.5 = 2 GiB/s.
    state.counters["ours_GiB_per_s"] = gib * static_cast<double>(state.iterations()) / ours_total;
    state.counters["openssl_GiB_per_s"] = gib * static_cast<double>(state.iterations()) / openssl_total;
    // A ratio of sums, so a slow iteration weighs by its length: 3.0 s against 2.5 s gives 1.2.
    state.counters["ratio"] = openssl_total / ours_total;
}
BENCHMARK(BM_HashLocalFile1GiBAgainstOpenssl)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
