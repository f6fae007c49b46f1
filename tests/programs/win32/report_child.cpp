// Stand-in child for the process tests: writes its working folder, then each
// argument as the system hands it over (CommandLineToArgvW), then what its
// standard input held, one per line in UTF-8, to the file that
// VAELMOOR_CHILD_REPORT names; exits with the code VAELMOOR_CHILD_EXIT gives.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    if (length > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    return out;
}

}  // namespace

int main() {
    wchar_t report[MAX_PATH * 4];
    if (!GetEnvironmentVariableW(L"VAELMOOR_CHILD_REPORT", report, MAX_PATH * 4)) return 2;
    std::string lines;
    wchar_t folder[MAX_PATH * 4];
    GetCurrentDirectoryW(MAX_PATH * 4, folder);
    lines += utf8(folder) + "\n";
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i) lines += utf8(args[i]) + "\n";
    LocalFree(args);
    std::string input;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0)
        input.append(buffer, got);
    lines += "stdin:" + input + "\n";
    {
        std::ofstream out(std::filesystem::path(std::wstring(report) + L".partial"),
                          std::ios::binary | std::ios::trunc);
        out << lines;
        if (!out) return 3;
    }
    // Appears whole, so a waiting test never reads half of it.
    if (!MoveFileExW((std::wstring(report) + L".partial").c_str(), report, MOVEFILE_REPLACE_EXISTING)) return 4;
    wchar_t exit_code[16];
    if (GetEnvironmentVariableW(L"VAELMOOR_CHILD_EXIT", exit_code, 16)) return _wtoi(exit_code);
    return 0;
}
