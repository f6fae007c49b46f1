// The whole sign-in story with the real launcher under a private Xvfb: xdotool
// types and clicks, the tests' account service and identity provider answer
// on the launcher's built-in address, the refresh token lands in the real
// Secret Service, and the stand-in "xdg-open" plays the browser.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "account/refresh_token_store.hpp"
#include "platform/socket.hpp"
#include "support/launcher_screen.hpp"
#include "support/private_keyring.hpp"
#include "support/private_network.hpp"
#include "support/temp_dir.hpp"
#include "support/x_server.hpp"
#include "support/x_window.hpp"
#include "vaelmoor/settings.hpp"

// Xlib last: its macros (None, Bool, Status) clash with names in the others.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* title = "Vaelmoor: Quenmark";

// The launcher reaches its peers on one built-in address, which a running
// demo or another test may serve too: this test serves it in a network
// namespace of its own, entered before anything else of the test starts.
struct PrivateNetwork {
    std::expected<void, std::string> entered = test::enter_private_network();
};

struct Seen {
    std::string method, path, authorization, body;
};

// The account service and the identity provider on the launcher's built-in
// address: registration refuses "taken@example.com" with per-field errors and
// accepts anything else, the login takes one password, and the authorization
// page sends the browser straight back with a code.
class TestBackend {
public:
    TestBackend() {
        server_.set_logger([this](const httplib::Request& in, const httplib::Response&) {
            std::lock_guard lock(mutex_);
            seen_.push_back({in.method, in.path, in.get_header_value("Authorization"), in.body});
        });
        server_.Post("/auth/launcher-register", [](const httplib::Request& in, httplib::Response& out) {
            const auto body = nlohmann::json::parse(in.body, nullptr, false);
            if (body.is_object() && body.value("email", "") == "taken@example.com") {
                out.status = 422;
                out.set_content(R"({"detail":[{"loc":["body","email"],"msg":"Email already registered"},)"
                                R"({"loc":["body","username"],"msg":"Username is taken"}]})",
                                "application/json");
                return;
            }
            out.status = 201;
            out.set_content(
                nlohmann::json{{"status", "created"}, {"email", body.value("email", "")}, {"message", "Welcome!"}}
                    .dump(),
                "application/json");
        });
        server_.Post("/auth/launcher-login", [](const httplib::Request& in, httplib::Response& out) {
            const auto body = nlohmann::json::parse(in.body, nullptr, false);
            if (!body.is_object() || body.value("password", "") != "secret") {
                out.status = 401;
                return;
            }
            out.set_content(R"({"access_token":"acc-password","refresh_token":"rt-password"})", "application/json");
        });
        server_.Get("/auth/me/characters", [](const httplib::Request&, httplib::Response& out) {
            out.set_content(R"({"display_name":"Mira"})", "application/json");
        });
        server_.Get("/oauth2/authorize", [](const httplib::Request& in, httplib::Response& out) {
            out.set_redirect(in.get_param_value("redirect_uri") +
                             "?code=browser-code&state=" + in.get_param_value("state"));
        });
        server_.Post("/oauth2/token", [](const httplib::Request&, httplib::Response& out) {
            out.set_content(R"({"access_token":"acc-browser","refresh_token":"rt-browser"})", "application/json");
        });
        // The built-in address, such as "http://127.0.0.1:8787".
        const std::string base(settings::api_base);
        const std::string host_port = base.substr(base.find("//") + 2);
        host_ = host_port.substr(0, host_port.rfind(':'));
        port_ = std::stoi(host_port.substr(host_port.rfind(':') + 1));
        server_.set_socket_options(
            [](auto socket) { platform::bind_alone_options(static_cast<std::intptr_t>(socket)); });
        bound_ = server_.bind_to_port(host_.c_str(), port_);
        if (bound_) thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~TestBackend() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    bool bound() const { return bound_; }
    std::string address() const { return host_ + ":" + std::to_string(port_); }

    std::vector<Seen> requests(std::string_view path) const {
        std::lock_guard lock(mutex_);
        std::vector<Seen> found;
        for (const Seen& s : seen_)
            if (s.path == path) found.push_back(s);
        return found;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    std::string host_;
    int port_ = 0;
    bool bound_ = false;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

// Polls `done` until it holds or `limit` passes.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class SignInFlow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(network_.entered) << network_.entered.error();
        ASSERT_TRUE(backend_.bound()) << "cannot listen on " << backend_.address();
        clear_refresh_token();
        display_.reset(XOpenDisplay(x_server_.display().c_str()));
        ASSERT_TRUE(display_) << "cannot open display " << x_server_.display();

        log_path_ = dir_.path() / "launcher.log";
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            const int log = ::open(log_path_.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
            if (log >= 0) ::dup2(log, STDERR_FILENO);
            ::setenv("OVYX_DEV", "1", 1);
            ::setenv("DISPLAY", x_server_.display().c_str(), 1);
            const std::string path = std::string(VAELMOOR_TEST_PROGRAMS_DIR) + ":" + std::getenv("PATH");
            ::setenv("PATH", path.c_str(), 1);
            ::setenv("VAELMOOR_BROWSER_LOG", (dir_.path() / "browser-page").c_str(), 1);
            ::unsetenv("VAELMOOR_BROWSER_IDLE");
            // As in the window test: the OpenGL driver's own allocations.
            std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
            ::setenv("ASAN_OPTIONS", (asan + ":detect_leaks=0").c_str(), 1);
            ::execl(VAELMOOR_LAUNCHER_PATH, VAELMOOR_LAUNCHER_PATH, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_TRUE(eventually(
            [&] {
                auto windows = test::titled_windows(display_.get(), title);
                if (windows.empty() || !test::is_viewable(display_.get(), windows[0])) return false;
                window_ = windows[0];
                return true;
            },
            60s))
            << "no launcher window";
        // The first frames: construction has run and the screen stands.
        std::this_thread::sleep_for(1500ms);
    }

    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        clear_refresh_token();
        if (HasFailure()) {
            std::ifstream log(log_path_);
            std::cerr << "launcher log:\n" << log.rdbuf();
        }
    }

    // xdotool on the launcher's window, in window points (scale 1 here).
    void xdotool(const std::string& arguments) {
        const std::string command = "DISPLAY=" + x_server_.display() + " xdotool " + arguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::this_thread::sleep_for(250ms);
    }
    void click(int x, int y) {
        xdotool("mousemove --window " + std::to_string(window_) + " " + std::to_string(x) + " " + std::to_string(y) +
                " click 1");
        // Away again, so that no hover lingers over the next step's target.
        xdotool("mousemove --window " + std::to_string(window_) + " 640 700");
    }
    void type(const std::string& text) { xdotool("type --delay 40 '" + text + "'"); }
    void key(const std::string& name) { xdotool("key " + name); }

    bool modal_shown() { return test::modal_shown(display_.get(), window_); }
    // The error red of a message under a field of the create-account form.
    bool field_message_under_row(int row) {
        return test::pixel_share(display_.get(), window_, 484, 250 + 56 * row, 200, 14,
                                 [](int r, int g, int b) { return r > 130 && g < 80 && b < 80; }) > 0.01;
    }
    bool signed_in_layout() { return test::signed_in_layout(display_.get(), window_); }

    PrivateNetwork network_;
    test::TempDir dir_;
    // The launcher's one built-in credential entry, in a keyring of the test's own.
    test::PrivateKeyring keyring_{dir_.path() / "keyring"};
    TestBackend backend_;
    test::PrivateXServer x_server_;
    std::unique_ptr<Display, int (*)(Display*)> display_{nullptr, XCloseDisplay};
    unsigned long window_ = 0;
    pid_t pid_ = -1;
    fs::path log_path_;
};

TEST_F(SignInFlow, CreateAnAccountThenSignInByPasswordAndThroughTheBrowser) {
    // Create Account, four fields, Enter from the last.
    click(1135, 297);
    ASSERT_TRUE(eventually([&] { return modal_shown(); }, 5s));
    type("  mira ");
    key("Tab");
    type("taken@example.com");
    key("Tab");
    type("secret");
    key("Tab");
    type("secret");
    key("Return");

    // Refused: the service's messages under their fields.
    ASSERT_TRUE(eventually([&] { return backend_.requests("/auth/launcher-register").size() == 1; }));
    const auto refused = nlohmann::json::parse(backend_.requests("/auth/launcher-register")[0].body);
    EXPECT_EQ(refused.at("username"), "mira") << "trimmed";
    EXPECT_TRUE(eventually([&] { return field_message_under_row(0) && field_message_under_row(1); }, 5s));
    EXPECT_FALSE(field_message_under_row(2));

    // Another e-mail (select all of the old one), then the button.
    click(640, 286);
    std::this_thread::sleep_for(500ms);
    xdotool("keydown ctrl");
    key("a");
    xdotool("keyup ctrl");
    type(" mira@example.com ");
    click(640, 490);
    ASSERT_TRUE(eventually([&] { return backend_.requests("/auth/launcher-register").size() == 2; }));
    const auto accepted = nlohmann::json::parse(backend_.requests("/auth/launcher-register")[1].body);
    EXPECT_EQ(accepted.at("email"), "mira@example.com") << "trimmed";
    EXPECT_EQ(accepted.at("password"), "secret");

    // The accepted screen's "Sign In" carries the e-mail into the sign-in
    // form, with the focus on the password.
    std::this_thread::sleep_for(500ms);
    click(640, 444);
    std::this_thread::sleep_for(300ms);
    type("secret");
    key("Return");
    ASSERT_TRUE(eventually([&] { return !backend_.requests("/auth/launcher-login").empty(); }));
    EXPECT_EQ(backend_.requests("/auth/launcher-login")[0].body, R"({"email":"mira@example.com","password":"secret"})");
    ASSERT_TRUE(eventually([&] { return load_refresh_token() == std::optional<std::string>("rt-password"); }));
    ASSERT_TRUE(eventually([&] { return !modal_shown() && signed_in_layout(); }, 10s));
    ASSERT_FALSE(backend_.requests("/auth/me/characters").empty());
    EXPECT_EQ(backend_.requests("/auth/me/characters")[0].authorization, "Bearer acc-password");

    // Sign Out, then the browser sign-in.
    click(1135, 301);
    ASSERT_TRUE(eventually([&] { return !load_refresh_token() && !signed_in_layout(); }, 10s));
    click(1135, 232);
    ASSERT_TRUE(eventually([&] { return modal_shown(); }, 5s));
    click(640, 473);
    ASSERT_TRUE(eventually([&] { return load_refresh_token() == std::optional<std::string>("rt-browser"); }));
    EXPECT_EQ(backend_.requests("/oauth2/authorize").size(), 1u);
    ASSERT_FALSE(backend_.requests("/oauth2/token").empty());
    EXPECT_NE(backend_.requests("/oauth2/token")[0].body.find("code=browser-code"), std::string::npos);
    EXPECT_TRUE(eventually([&] { return !modal_shown() && signed_in_layout(); }, 10s));
    EXPECT_EQ(backend_.requests("/auth/me/characters").back().authorization, "Bearer acc-browser");
}

}  // namespace
}  // namespace vaelmoor
