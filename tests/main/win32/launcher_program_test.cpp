// The launcher executable as Windows sees it: a windowed program (no console
// opens with it) carrying its icon, version and manifest, whose log lines
// still reach a standard error stream its starter hands it.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/files.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;

const fs::path launcher = VAELMOOR_LAUNCHER_PATH;

TEST(LauncherProgram, IsAWindowedProgram) {
    std::ifstream in(launcher, std::ios::binary);
    ASSERT_TRUE(in) << launcher;
    IMAGE_DOS_HEADER dos{};
    in.read(reinterpret_cast<char*>(&dos), sizeof dos);
    ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
    IMAGE_NT_HEADERS64 nt{};
    in.seekg(dos.e_lfanew);
    in.read(reinterpret_cast<char*>(&nt), sizeof nt);
    ASSERT_TRUE(in);
    ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

std::wstring version_string(const std::vector<char>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT size = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(block.data(), key.c_str(), &value, &size) || size == 0) return {};
    return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(LauncherProgram, CarriesItsIconVersionAndManifest) {
    const std::wstring path = launcher.wstring();
    HMODULE image = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr) << GetLastError();
    // GLFW takes its window class's icon by this name; Explorer shows it too.
    EXPECT_NE(FindResourceW(image, L"GLFW_ICON", RT_GROUP_ICON), nullptr);
    HRSRC manifest = FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(manifest, nullptr);
    const char* text = static_cast<const char*>(LockResource(LoadResource(image, manifest)));
    const std::string manifest_text(text, SizeofResource(image, manifest));
    EXPECT_NE(manifest_text.find(R"(level="asInvoker")"), std::string::npos) << manifest_text;
    FreeLibrary(image);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    EXPECT_EQ(version_string(block, L"ProductName"), L"Vaelmoor: Quenmark");
    EXPECT_EQ(version_string(block, L"OriginalFilename"), L"Vaelmoor.exe");
    EXPECT_EQ(version_string(block, L"FileVersion"), L"" VAELMOOR_VERSION);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixed_size = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(VAELMOOR_VERSION_MINOR, VAELMOOR_VERSION_MAJOR));
}

// Started with a file for its standard streams (as a shell's redirection
// does), the windowed launcher writes its lines there. With the test
// prefix's null graphics driver its window cannot open, which it says.
TEST(LauncherProgram, LogLinesReachTheStandardErrorStreamItIsGiven) {
    test::TempDir dir;
    const fs::path copy = dir / "Vaelmoor.exe";
    fs::copy_file(launcher, copy);
    const fs::path log = dir / "stderr.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileW(log.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Development mode: no branding of the test's Wine prefix.
    test::EnvGuard dev("OVYX_DEV", "1");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = file;
    startup.hStdError = file;
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + copy.wstring() + L"\"";
    ASSERT_TRUE(CreateProcessW(copy.wstring().c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               dir.path().wstring().c_str(), &startup, &process))
        << GetLastError();
    CloseHandle(file);
    const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0);
    EXPECT_EQ(code, 1u);
    const std::string written = test::read_file(log);
    EXPECT_EQ(written.rfind("Error: Cannot open the window", 0), 0u) << written;
}

}  // namespace
}  // namespace vaelmoor
