// The launcher's construction under the X server named by DISPLAY.

#include "app/launcher_app.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "core/install_dir.hpp"
#include "harness/gui_harness.hpp"
#include "support/credential_service.hpp"
#include "support/temp_dir.hpp"
#include "support/update_server.hpp"

namespace vaelmoor {
namespace {

// The update worker starts with the window and reports the folder of the
// launcher's own executable, wherever that lies.
TEST(LauncherConstruction, StartsTheUpdateWorkerOnTheLaunchersFolder) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X server in DISPLAY";
    test::TempDir dir;
    const auto folder = dir / "Vaelmoor Games";
    std::filesystem::create_directories(folder);
    const auto launcher = folder / "vaelmoor-launcher";
    // The launcher reports the folder of its own executable, so the test runs a copy from a folder
    // it chose itself. The space in the folder's name has to come through whole.
    std::filesystem::copy_file(VAELMOOR_LAUNCHER_PATH, launcher);
    const auto log = dir / "stderr.txt";

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // From here to _exit runs in the child. The log file takes the place of stderr before the
        // exec and stays open across it, so the parent can read what the launcher writes.
        const int fd = ::creat(log.c_str(), 0644);
        ::dup2(fd, STDERR_FILENO);
        ::setenv("OVYX_DEV", "1", 1);
        // Options already set are kept and leak detection is turned off after them: "a=1" becomes
        // "a=1:detect_leaks=0", and an unset variable gives ":detect_leaks=0".
        std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        ::setenv("ASAN_OPTIONS", (asan + ":detect_leaks=0").c_str(), 1);
        ::execl(launcher.c_str(), launcher.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }

    // The closing newline belongs to the match: without it a report of some deeper folder would
    // pass as well.
    const std::string expected = "Install dir: " + folder.string() + "\n";
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(log)) text = test::read_file(log);
        if (text.find(expected) != std::string::npos) break;
        // A launcher that ends early stops the wait, so a failed start need not use up the 60
        // seconds.
        if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}

// The record's status is the one the worker writes: the news of a test
// server, then the offline end (it serves no manifest).
TEST(LauncherConstruction, TheRecordSharesItsStatusWithTheUpdateWorker) {
    test::UpdateServer server;
    server.serve("primary", "news.txt", "Fresh news\n");
    test::TempDir dir;
    test::TestCredentialService credentials;
    AccountSettings account;
    account.credential_service = credentials.name();
    UpdateWorkerSettings update;
    update.primary_base = server.base("primary");
    update.secondary_base = server.base("secondary");
    // The callable holds dir by reference. That works because dir is declared before app and so is
    // destroyed after it.
    update.install_dir = [&]() -> std::expected<std::filesystem::path, std::string> { return dir.path(); };
    test::GuiHarness harness;
    gui::CreationContext& context = harness.creation_context();

    auto app = build_app(context, account, update);
    // The record's own folder is that of the test program, while the worker was given the
    // temporary one; the two are set apart from each other.
    EXPECT_EQ(app->install_dir, parent_dir().value());
    std::optional<UpdateStatus> status;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // A snapshot may be empty, so it is tested before its finished flag is read.
        status = app->update_status->snapshot();
        if (status && status->finished) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(status && status->finished);
    EXPECT_EQ(status->status_text, "Ready to play (offline)");
    EXPECT_EQ(status->news_lines, std::vector<std::string>{"Fresh news"});
    EXPECT_EQ(server.hits("primary", "news.txt"), 1);
}

}  // namespace
}  // namespace vaelmoor
