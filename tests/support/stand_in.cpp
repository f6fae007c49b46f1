#include "support/stand_in.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

namespace vaelmoor::test {

void record_run(int argc, char** argv) {
    const char* record = std::getenv("STAND_IN_RECORD");
    if (!record) return;
    const std::string line = nlohmann::json(RecordedRun(argv, argv + argc)).dump() + "\n";
    // One append per run keeps the lines of concurrent runs apart.
    const int fd = ::open(record, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

int stand_in_exit_code(const std::string& key) {
    const char* value = std::getenv(("STAND_IN_EXIT_" + key).c_str());
    return value ? std::atoi(value) : 0;
}

void wait_at_gate() {
    const char* gate = std::getenv("STAND_IN_GATE");
    if (!gate) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(gate) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::vector<RecordedRun> recorded_runs(const std::filesystem::path& record) {
    std::ifstream in(record, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<RecordedRun> runs;
    // A line still being appended has no line end yet and is left for later.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        runs.push_back(nlohmann::json::parse(text.substr(start, end - start)).get<RecordedRun>());
    return runs;
}

std::vector<std::pair<std::string, std::optional<std::string>>> migration_sandbox_env(
    const std::filesystem::path& root, const std::filesystem::path& programs_dir) {
    const char* path = std::getenv("PATH");
    return {
        {"PATH", programs_dir.string() + (path ? ":" + std::string(path) : "")},
        {"STAND_IN_RECORD", std::nullopt},
        {"STAND_IN_GATE", std::nullopt},
        {"HOME", (root / "home").string()},
        {"XDG_CONFIG_HOME", (root / "config").string()},
        {"PUBLIC", (root / "Public").string()},
        {"APPDATA", (root / "AppData").string()},
        {"PROGRAMDATA", (root / "ProgramData").string()},
    };
}

}  // namespace vaelmoor::test
