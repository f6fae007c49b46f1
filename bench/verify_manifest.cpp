// verify_manifest_signature on a signed manifest of 20,000 files (goal: under
// 150 ms), with its two readings and the canonical writing on their own.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "core/json_record.hpp"
#include "core/json_write.hpp"
#include "release_signing.hpp"
#include "update/signature.hpp"

namespace {

using namespace vaelmoor;

struct SignedManifest {
    std::string text;
    std::string public_key;
    SignedManifest() {
        Manifest manifest;
        manifest.version = "4.2.0";
        manifest.build_time = "2024-05-01T12:00:00Z";
        manifest.base_url = "https://cdn.example/releases/4.2.0";
        manifest.update_message = "Spring update";
        std::mt19937_64 random(7);
        constexpr std::string_view hex = "0123456789abcdef";
        for (int i = 0; i < 20000; ++i) {
            FileInfo info;
            for (int c = 0; c < 64; ++c) info.hash.push_back(hex[random() % 16]);
            info.size = random() % 50'000'000;
            info.compressed = i % 3 == 0;
            if (i % 5 == 0) info.platform = "windows";
            manifest.files["packed\\data_" + std::to_string(i) + ".dat"] = info;
        }
        for (int i = 0; i < 100; ++i) manifest.deleted_files.push_back("old/file_" + std::to_string(i));
        const auto key = ReleaseKey::generate().value();
        text = sign_manifest(write_manifest_pretty(manifest), key).value();
        public_key = key.public_key_hex();
    }
};

const SignedManifest& signed_manifest() {
    static const SignedManifest manifest;
    return manifest;
}

// The success line would be written once per iteration.
class QuietStderr {
public:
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
    int saved_;
};

void BM_VerifyManifestSignature20000Files(benchmark::State& state) {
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
    state.counters["bytes"] = static_cast<double>(manifest.text.size());
}
BENCHMARK(BM_VerifyManifestSignature20000Files)->Unit(benchmark::kMillisecond);

void BM_ReadManifest20000Files(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(read_manifest(signed_manifest().text));
}
BENCHMARK(BM_ReadManifest20000Files)->Unit(benchmark::kMillisecond);

void BM_ReadJsonValue20000Files(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(read_json_value(signed_manifest().text));
}
BENCHMARK(BM_ReadJsonValue20000Files)->Unit(benchmark::kMillisecond);

void BM_CanonicalJson20000Files(benchmark::State& state) {
    const auto value = read_json_value(signed_manifest().text).value();
    for (auto _ : state) benchmark::DoNotOptimize(canonical_json(value));
}
BENCHMARK(BM_CanonicalJson20000Files)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
