// verify_manifest_signature on a signed manifest of 20,000 files, with the
// reading of its records and the canonical writing on their own; and the
// whole check as a process, `vaelmoor-manifest verify`, against Python's json
// module loading the same file (goal: "ratio" of Python's time over ours at
// least 1).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "core/json_record.hpp"
#include "core/json_write.hpp"
#include "median.hpp"
#include "platform/process.hpp"
#include "release_signing.hpp"
#include "update/signature.hpp"

namespace {

using namespace vaelmoor;

// Text and public key belong together: the key pair is made here, and its private half is gone
// once the constructor ends.
struct SignedManifest {
    std::string text;
    std::string public_key;
    SignedManifest() {
        Manifest manifest;
        manifest.version = "4.2.0";
        manifest.build_time = "2024-05-01T12:00:00Z";
        manifest.base_url = "https://cdn.example/releases/4.2.0";
        manifest.update_message = "Spring update";
        // The seed fixes the hashes and sizes, while the key, and with it the signature, is
        // generated anew.
        std::mt19937_64 random(7);
        constexpr std::string_view hex = "0123456789abcdef";
        for (int i = 0; i < 20000; ++i) {
            FileInfo info;
            // 64 hex digits, the length of a SHA-256 digest; the hashes match no real content.
            for (int c = 0; c < 64; ++c) info.hash.push_back(hex[random() % 16]);
            info.size = random() % 50'000'000;
            // With the platform below this mixes the shapes of the records: entry 0 has both, 3 is
            // only compressed, 5 only has a platform, 1 has neither.
            info.compressed = i % 3 == 0;
            if (i % 5 == 0) info.platform = "windows";
            // The name holds one backslash, which JSON must escape, so the readers and writers
            // meet an escape in each of the 20,000 names.
            manifest.files["packed\\data_" + std::to_string(i) + ".dat"] = info;
        }
        for (int i = 0; i < 100; ++i) manifest.deleted_files.push_back("old/file_" + std::to_string(i));
        // value() throws when generating or signing fails, so no benchmark runs on a half-built
        // manifest.
        const auto key = ReleaseKey::generate().value();
        text = sign_manifest(write_manifest_pretty(manifest), key).value();
        public_key = key.public_key_hex();
    }
};

// Built on the first call and shared by the benchmarks, which therefore work on identical text.
const SignedManifest& signed_manifest() {
    static const SignedManifest manifest;
    return manifest;
}

// The success line would be written once per iteration.
class QuietStderr {
public:
    // Swaps the descriptor itself, so whatever the process writes to stderr vanishes until the
    // destructor runs, no matter through which stream. The duplicate keeps the old target open for
    // putting it back.
    QuietStderr() : saved_(::dup(STDERR_FILENO)) {
        const int null_fd = ::open("/dev/null", O_WRONLY);
        ::dup2(null_fd, STDERR_FILENO);
        ::close(null_fd);
    }
    ~QuietStderr() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

private:
    // Owned by this object and closed once stderr is restored.
    int saved_;
};

void BM_VerifyManifestSignature20000Files(benchmark::State& state) {
    // Fetched before the loop, so that generating and signing stay out of the time.
    const auto& manifest = signed_manifest();
    QuietStderr quiet;
    for (auto _ : state) {
        auto result = verify_manifest_signature(manifest.text, manifest.public_key);
        if (!result) {
            state.SkipWithError(result.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    // Size of the signed text, to set the time against.
    state.counters["bytes"] = static_cast<double>(manifest.text.size());
}
BENCHMARK(BM_VerifyManifestSignature20000Files)->Unit(benchmark::kMillisecond);

// Reading alone, without checking the signature.
void BM_ReadManifest20000Files(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(read_manifest(signed_manifest().text));
}
BENCHMARK(BM_ReadManifest20000Files)->Unit(benchmark::kMillisecond);

void BM_ReadJsonEvents20000Files(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(JsonEventStream::parse(signed_manifest().text));
}
BENCHMARK(BM_ReadJsonEvents20000Files)->Unit(benchmark::kMillisecond);

void BM_ReadJsonValue20000Files(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(read_json_value(signed_manifest().text));
}
BENCHMARK(BM_ReadJsonValue20000Files)->Unit(benchmark::kMillisecond);

void BM_CanonicalJson20000Files(benchmark::State& state) {
    // Parsed once outside the loop, so only the writing is timed; value() throws if the text
    // cannot be read.
    const auto value = read_json_value(signed_manifest().text).value();
    for (auto _ : state) benchmark::DoNotOptimize(canonical_json(value));
}
BENCHMARK(BM_CanonicalJson20000Files)->Unit(benchmark::kMillisecond);

void BM_CanonicalJsonFromEvents20000Files(benchmark::State& state) {
    // As above, the parsing is left out, and the writer works from the event stream instead of a
    // value tree.
    const auto events = JsonEventStream::parse(signed_manifest().text).value();
    for (auto _ : state) benchmark::DoNotOptimize(canonical_json(events, "signature"));
}
BENCHMARK(BM_CanonicalJsonFromEvents20000Files)->Unit(benchmark::kMillisecond);

// Seconds of one run of `program`, or a negative value when it failed.
double time_process(const std::string& program, const std::vector<std::string>& args) {
    platform::SpawnOptions options;
    options.stdout_mode = platform::StdStream::null;
    options.stderr_mode = platform::StdStream::null;
    // Started before the spawn, so process creation and exit count for both programs alike.
    const auto start = std::chrono::steady_clock::now();
    auto child = platform::spawn_process(program, args, options);
    // No process, no exit code and a nonzero exit code all end as -1.
    if (!child || child->wait().value_or(1) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both whole processes in turn, 11 times, the tool's output to /dev/null;
// the median of each counts.
void BM_VerifyProcessAgainstPythonJsonLoad(benchmark::State& state) {
    const auto& manifest = signed_manifest();
    const auto file = std::filesystem::temp_directory_path() / "vaelmoor-bench-manifest.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a child process opens it.
    std::ofstream(file, std::ios::binary) << manifest.text;
    const std::vector<std::string> ours_args{"verify", file.string(), "--pubkey", manifest.public_key};
    // With -c, Python sets sys.argv[0] to "-c", so the path is sys.argv[1].
    const std::vector<std::string> python_args{"-c", "import json,sys; json.load(open(sys.argv[1]))", file.string()};
    constexpr int rounds = 11;
    for (auto _ : state) {
        std::vector<double> ours, python;
        // The two alternate, so a slow spell of the machine tends to hit both rather than one.
        for (int round = 0; round < rounds; ++round) {
            const double o = time_process(VAELMOOR_MANIFEST_TOOL, ours_args);
            const double p = time_process("/usr/bin/python3", python_args);
            if (o < 0 || p < 0) {
                state.SkipWithError(o < 0 ? "vaelmoor-manifest verify failed" : "python3 failed");
                // Leaves only the inner loop; the size check after it then leaves the outer one
                // before a median is taken of too few runs.
                break;
            }
            ours.push_back(o);
            python.push_back(p);
        }
        if (ours.size() < rounds) break;
        // With 11 runs the median is the sixth smallest time, so a few outliers do not move it.
        const double ours_median = median(ours), python_median = median(python);
        // The iteration runs 22 processes, but only our median is reported as its time.
        state.SetIterationTime(ours_median);
        state.counters["ours_ms"] = ours_median * 1000;
        state.counters["python_ms"] = python_median * 1000;
        // 30 ms for Python against 20 ms for ours gives 1.5; above 1 ours is faster.
        state.counters["ratio"] = python_median / ours_median;
    }
    // Reached after a failed run too, because the failure paths break instead of returning.
    std::filesystem::remove(file);
}
BENCHMARK(BM_VerifyProcessAgainstPythonJsonLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
