#include "platform/process.hpp"

#include <algorithm>
#include <memory>

#include "platform/win32/text.hpp"

namespace vaelmoor::platform {
namespace {

HANDLE as_handle(long long value) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(value)); }

// One argument as the C runtime's command-line parser reads it back
// (CommandLineToArgvW): quoted when it holds a space, a tab, a quote or is
// empty; backslashes doubled only where they precede a quote.
void append_quoted(std::wstring& line, std::wstring_view arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line.append(arg);
        return;
    }
    line.push_back(L'"');
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(2 * backslashes + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line.push_back(c);
    }
    line.append(2 * backslashes, L'\\');
    line.push_back(L'"');
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_ = nullptr;
};

// The child's copy of one standard stream: the null device, or an
// inheritable duplicate of this process's own handle (none when it has none).
Handle child_stream(StdStream mode, DWORD which) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (mode == StdStream::null) {
        const bool input = which == STD_INPUT_HANDLE;
        return Handle(CreateFileW(L"NUL", input ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    const HANDLE own = GetStdHandle(which);
    if (own == nullptr || own == INVALID_HANDLE_VALUE) return Handle();
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return Handle();
    return Handle(copy);
}

struct AttributeListFree {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
        DeleteProcThreadAttributeList(list);
        HeapFree(GetProcessHeap(), 0, list);
    }
};

// Starts the command line. Only the three standard handles are inherited,
// never other inheritable handles the launcher may hold.
std::expected<ChildProcess, std::string> start(std::wstring command_line, const SpawnOptions& options) {
    const Handle input = child_stream(options.stdin_mode, STD_INPUT_HANDLE);
    const Handle output = child_stream(options.stdout_mode, STD_OUTPUT_HANDLE);
    const Handle error = child_stream(options.stderr_mode, STD_ERROR_HANDLE);
    if ((options.stdin_mode == StdStream::null && !input.valid()) ||
        (options.stdout_mode == StdStream::null && !output.valid()) ||
        (options.stderr_mode == StdStream::null && !error.valid()))
        return std::unexpected(win32::last_error_text());

    std::vector<HANDLE> inherited;
    for (const Handle* h : {&input, &output, &error})
        if (h->valid()) inherited.push_back(h->get());

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = error.get();

    std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, AttributeListFree> attributes;
    if (!inherited.empty()) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        auto* list = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, size));
        if (!list || !InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            if (list) HeapFree(GetProcessHeap(), 0, list);
            return std::unexpected(win32::last_error_text());
        }
        attributes.reset(list);
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                       inherited.size() * sizeof(HANDLE), nullptr, nullptr))
            return std::unexpected(win32::last_error_text());
        startup.lpAttributeList = list;
    }

    std::wstring working_dir;
    if (options.working_dir) working_dir = options.working_dir->native();
    const DWORD flags = (options.no_window ? CREATE_NO_WINDOW : 0) | (attributes ? EXTENDED_STARTUPINFO_PRESENT : 0) |
                        CREATE_UNICODE_ENVIRONMENT;
    PROCESS_INFORMATION process{};
    // No application name: the system's program search finds a bare name.
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, !inherited.empty(), flags, nullptr,
                        options.working_dir ? working_dir.c_str() : nullptr, &startup.StartupInfo, &process))
        return std::unexpected(win32::last_error_text());
    CloseHandle(process.hThread);
    return ChildProcess(static_cast<long long>(reinterpret_cast<std::intptr_t>(process.hProcess)));
}

std::expected<std::wstring, std::string> command_line_of(const std::filesystem::path& program,
                                                         const std::vector<std::string>& args) {
    std::wstring line;
    append_quoted(line, program.native());
    for (const auto& arg : args) {
        const auto wide = win32::to_wide(arg);
        if (!wide) return std::unexpected(std::string("an argument is not valid UTF-8 text"));
        line.push_back(L' ');
        append_quoted(line, *wide);
    }
    return line;
}

}  // namespace

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        if (id_ != -1) CloseHandle(as_handle(id_));
        id_ = other.id_;
        other.id_ = -1;
    }
    return *this;
}

// Closing the handle lets the child run on.
ChildProcess::~ChildProcess() {
    if (id_ != -1) CloseHandle(as_handle(id_));
}

std::expected<int, std::string> ChildProcess::wait() {
    if (id_ == -1) return std::unexpected(std::string("no child process"));
    const HANDLE process = as_handle(id_);
    if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) return std::unexpected(win32::last_error_text());
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) return std::unexpected(win32::last_error_text());
    CloseHandle(process);
    id_ = -1;
    return static_cast<int>(code);
}

std::expected<ChildProcess, std::string> spawn_process(const std::filesystem::path& program,
                                                       const std::vector<std::string>& args,
                                                       const SpawnOptions& options) {
    auto line = command_line_of(program, args);
    if (!line) return std::unexpected(line.error());
    return start(std::move(*line), options);
}

std::expected<ChildProcess, std::string> spawn_command_script(const std::filesystem::path& script,
                                                              const SpawnOptions& options) {
    // cmd does not parse its line by the C runtime's rules: with /S it drops
    // exactly the first and the last quote of what follows /C and runs the
    // rest, so the inner quotes keep the name one word. It still expands
    // "%...%" in its line, quoted or not, so the folder, which may hold any
    // of "&", "(", "%", stays out of the line: the script runs in its folder
    // under its bare name. A quote cannot be part of a Windows file name.
    const std::wstring name = script.filename().native();
    if (name.empty() || name.find_first_of(L"\"%") != std::wstring::npos)
        return std::unexpected(std::string("the script name cannot be given to the command processor"));
    SpawnOptions in_folder = options;
    if (script.has_parent_path()) in_folder.working_dir = script.parent_path();
    return start(L"cmd /S /C \"\"" + name + L"\"\"", in_folder);
}

void exit_process(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace vaelmoor::platform
