#include "update/self_update.hpp"

#include "core/utf8.hpp"
#include "platform/executable.hpp"
#include "platform/file_output.hpp"
#include "platform/process.hpp"

namespace vaelmoor {

std::string launcher_exe_name() {
    auto path = platform::current_executable_path();
    if (!path || !path->has_filename()) return "Vaelmoor.exe";
    return path_to_utf8(path->filename());
}

namespace {

// `folder` joined with `name`, as the script's quoted text.
std::string script_path(const std::filesystem::path& folder, std::string_view name) {
    const std::string text = path_to_utf8(folder / std::filesystem::path(std::string(name)));
    std::string escaped;
    escaped.reserve(text.size() + 2);
    escaped.push_back('"');
    for (const char c : text) {
        if (c == '%') escaped.push_back('%');
        escaped.push_back(c);
    }
    escaped.push_back('"');
    return escaped;
}

}  // namespace

std::string self_update_script(const std::filesystem::path& install_dir, std::string_view exe_name) {
    const std::string exe = script_path(install_dir, exe_name);
    const std::string fresh = script_path(install_dir, std::string(exe_name) + ".update");
    const std::string old = script_path(install_dir, std::string(exe_name) + ".old");
    return "@echo off\n"
           "echo Updating the Vaelmoor launcher...\n"
           "timeout /t 2 /nobreak >nul\n"
           "if exist " +
           old + " del /f " + old +
           "\n"
           "if exist " +
           exe + " move /y " + exe + " " + old +
           "\n"
           "if exist " +
           fresh + " move /y " + fresh + " " + exe +
           "\n"
           "if exist " +
           exe + " start \"\" " + exe +
           "\n"
           "del /f \"%~f0\"\n";
}

void write_self_update_batch(const std::filesystem::path& install_dir) {
    const std::string script = self_update_script(install_dir, launcher_exe_name());
    auto file = platform::OutputFile::create(install_dir / self_update_script_name);
    if (!file) return;
    if (!file->write(script)) return;
    (void)file->close();
}

void start_self_update(const std::filesystem::path& install_dir) {
    const auto script = install_dir / self_update_script_name;
    std::error_code ec;
    const auto status = std::filesystem::status(script, ec);
    if (ec || !std::filesystem::exists(status)) return;
    platform::SpawnOptions options;
    options.working_dir = install_dir;
    // The child runs on unwaited; its handle goes at once.
    (void)platform::spawn_process("cmd", {"/C", script.string()}, options);
}

}  // namespace vaelmoor
