#include "support/temp_dir.hpp"

#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <stdexcept>

namespace vaelmoor::test {

TempDir::TempDir() {
    // A fresh random name, made only when nothing has it yet.
    static std::mt19937_64 names{std::random_device{}()};
    static std::mutex names_mutex;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t draw;
        {
            std::lock_guard lock(names_mutex);
            draw = names();
        }
        auto candidate = base / ("vaelmoor-test-" + std::to_string(draw));
        if (std::filesystem::create_directory(candidate)) {
            path_ = std::move(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, std::string_view contents) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vaelmoor::test
