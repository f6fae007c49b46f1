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

// The script's quoted text of a file in the folder it runs in. No folder
// name ever enters the script: cmd reads a script's bytes in the console's
// OEM code page, and expands or splits at "%" and "&" even inside quotes
// where it pastes in a path of its own ("%~dp0" under Wine). A "%" of the
// name is doubled.
std::string script_word(std::string_view name) {
    std::string text = "\"";
    for (const char c : name) {
        if (c == '%') text.push_back('%');
        text.push_back(c);
    }
    text.push_back('"');
    return text;
}

}  // namespace

std::string self_update_script(std::string_view exe_name) {
    const std::string exe = script_word(exe_name);
    const std::string fresh = script_word(std::string(exe_name) + ".update");
    const std::string old = script_word(std::string(exe_name) + ".old");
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
           "del /f " +
           script_word(self_update_script_name) + "\n";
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
