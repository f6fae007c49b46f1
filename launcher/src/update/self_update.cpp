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

// The script's quoted text of a file in its own folder. "%~dp0" is the
// folder that holds the running script, which cmd takes from the system in
// full: the installation folder's name never passes through the script's
// bytes, which cmd would read in the console's OEM code page and where "%"
// and "&" would need escaping. A "%" of the name is doubled.
std::string script_path(std::string_view name) {
    std::string quoted = "\"%~dp0";
    for (const char c : name) {
        if (c == '%') quoted.push_back('%');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace

std::string self_update_script(std::string_view exe_name) {
    const std::string exe = script_path(exe_name);
    const std::string fresh = script_path(std::string(exe_name) + ".update");
    const std::string old = script_path(std::string(exe_name) + ".old");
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
    const std::string script = self_update_script(launcher_exe_name());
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
    (void)platform::spawn_command_script(script, options);
}

}  // namespace vaelmoor
