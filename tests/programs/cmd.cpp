// Stand-in for the Windows command interpreter: writes its working folder and
// then each argument, one per line, to the file named by VAELMOOR_CMD_RECORD.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    const char* record = std::getenv("VAELMOOR_CMD_RECORD");
    if (!record) return 2;
    const std::string partial = std::string(record) + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << std::filesystem::current_path().string() << '\n';
        for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
        if (!out) return 3;
    }
    // Appears whole, so a waiting test never reads half of it.
    return std::rename(partial.c_str(), record) == 0 ? 0 : 4;
}
