// Stand-in launcher for the self-update test: appends the full path it was
// started from to "started.txt" beside itself.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

int main() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    if (length == 0 || length >= MAX_PATH * 4) return 2;
    std::wstring self(path, length);
    const std::wstring folder = self.substr(0, self.find_last_of(L'\\') + 1);
    const int size = WideCharToMultiByte(CP_UTF8, 0, self.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, self.c_str(), -1, text.data(), size, nullptr, nullptr);
    std::ofstream out(std::filesystem::path(folder + L"started.txt"), std::ios::binary | std::ios::app);
    out << text << '\n';
    return out ? 0 : 3;
}
