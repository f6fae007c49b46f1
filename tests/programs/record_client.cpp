// Stands in for the game client: records how it was started in
// $RECORD_DIR (files "program", "cwd" and "args", one argument a line) and
// exits with the code in $CLIENT_EXIT_CODE (0 when unset), once the file
// $CLIENT_GATE exists when one is named (a minute at most).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

void record(const std::string& dir, const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    {
        std::ofstream out(path + ".tmp", std::ios::binary);
        out << text;
    }
    std::rename((path + ".tmp").c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = std::getenv("RECORD_DIR");
    if (!dir) return 2;
    std::string args;
    for (int i = 1; i < argc; ++i) args += std::string(argv[i]) + "\n";
    char cwd[4096] = "";
    if (!::getcwd(cwd, sizeof cwd)) return 3;
    record(dir, "args", args);
    record(dir, "program", argv[0]);
    // Written last: its presence means the others are complete.
    record(dir, "cwd", cwd);
    if (const char* gate = std::getenv("CLIENT_GATE")) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!std::filesystem::exists(gate) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const char* code = std::getenv("CLIENT_EXIT_CODE");
    return code ? std::atoi(code) : 0;
}
