#include "support/stderr_capture.hpp"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace vaelmoor::test {

// The launcher writes its log lines to the standard error handle, so the
// capture swaps that handle for a temporary file's. The two ints of the
// class hold the saved and the capture handles.
namespace {
HANDLE handle_of(int value) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(value)); }
int value_of(HANDLE handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }
}  // namespace

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"vst", 0, name))
        throw std::runtime_error("cannot name a capture file");
    const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open a capture file");
    capture_fd_ = value_of(file);
    saved_fd_ = value_of(GetStdHandle(STD_ERROR_HANDLE));
    SetStdHandle(STD_ERROR_HANDLE, file);
}

StderrCapture::~StderrCapture() {
    SetStdHandle(STD_ERROR_HANDLE, handle_of(saved_fd_));
    CloseHandle(handle_of(capture_fd_));
}

std::string StderrCapture::text() const {
    std::string out;
    char buffer[65536];
    OVERLAPPED at{};
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(handle_of(capture_fd_), buffer, sizeof buffer, &got, &at) || got == 0) break;
        out.append(buffer, got);
        const auto offset = (static_cast<unsigned long long>(at.OffsetHigh) << 32 | at.Offset) + got;
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    }
    return out;
}

}  // namespace vaelmoor::test
