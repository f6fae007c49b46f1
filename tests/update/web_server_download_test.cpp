#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "core/sha256.hpp"
#include "net/http_client.hpp"
#include "support/logged_program.hpp"
#include "support/loopback_server.hpp"
#include "support/stderr_capture.hpp"
#include "support/temp_dir.hpp"
#include "update/download.hpp"
#include "update/installed_files.hpp"
#include "update/manifest_paths.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Debian's nginx serving `root` on a loopback port of its own, in the
// foreground as a child of the test: a web server that reads request
// targets as strictly as a studio's would.
class Nginx {
public:
    explicit Nginx(const fs::path& root) {
        // A free port may be taken by someone else before nginx binds it.
        for (int attempt = 0; attempt < 5 && !program_; ++attempt) start(root);
        if (!program_) throw std::runtime_error("nginx did not start:\n" + test::read_file(prefix_ / "error.log"));
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void start(const fs::path& root) {
        port_ = test::closed_loopback_port();
        const std::string dir = prefix_.path().string();
        std::string conf = "daemon off;\nmaster_process off;\npid " + dir + "/nginx.pid;\nerror_log " + dir +
                           "/error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log " + dir +
                           "/access.log;\n";
        for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf += "  " + std::string(temp) + "_temp_path " + dir + "/" + temp + ";\n";
        conf += "  server { listen 127.0.0.1:" + std::to_string(port_) + "; root " + root.string() + "; }\n}\n";
        test::write_file(prefix_ / "nginx.conf", conf);

        auto program = std::make_unique<test::LoggedProgram>(
            "/usr/sbin/nginx", std::vector<std::string>{"-p", dir, "-e", dir + "/error.log", "-c", dir + "/nginx.conf"},
            prefix_ / "output.log");
        if (wait_until_ready(*program)) program_ = std::move(program);
    }

    // Ready once it answers; false when it ended first (its port was taken).
    bool wait_until_ready(test::LoggedProgram& program) const {
        auto client = build_update_http_client();
        if (!client) throw std::runtime_error(client.error());
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (program.running() && std::chrono::steady_clock::now() < deadline) {
            if (send(new_request(*client, "GET", base() + "/"))) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    test::TempDir prefix_;
    int port_ = 0;
    std::unique_ptr<test::LoggedProgram> program_;  // stopped and reaped when it goes
};

// The development backend reads a request target leniently; a real web
// server refuses a stray "%" and decodes every escape, so each name must
// reach it in exactly one encoded form.
TEST(DownloadFromAWebServer, NamesWithReservedAndNonAsciiCharactersArrive) {
    test::TempDir site;
    test::TempDir install;
    const std::vector<std::string> paths{
        "data/with space.txt",
        "data/100%.txt",
        "data/%41.txt",
        "data/#1.txt",
        "data/a+b.txt",
        "data/this&that=1;2,3.txt",
        "data/caf\xC3\xA9 \xC3\x86r\xC3\xB8.txt",
        "data/\xE6\x97\xA5\xE6\x9C\xAC/\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.map",
        "data/it's (1) [x] {y} ~ok! $@*.txt",
        "packed\\100% pack #2.dat",
    };
    for (const auto& path : paths) {
        std::string served = path;
        for (auto& c : served)
            if (c == '\\') c = '/';
        if (served.starts_with("packed/")) served.erase(0, 7);
        test::write_file(installed_path(site / "live" / "files", served), "content of " + path);
    }
    Nginx nginx(site.path());
    auto client = build_update_http_client();
    ASSERT_TRUE(client) << client.error();
    auto status = make_update_status();

    for (const auto& path : paths) {
        const std::string content = "content of " + path;
        const std::string address = file_address(nginx.base() + "/live", path);
        const auto destination = installed_path(install.path(), contained_manifest_path(path).value());
        test::StderrCapture capture;
        auto result = download_file(*client, address, destination, hex_digest(sha256(content)), content.size(), *status,
                                    manifest_file_name(path), DownloadPacing{10ms, 10s});
        EXPECT_TRUE(result) << path << " from " << address << ": " << result.error();
        if (result) {
            EXPECT_EQ(test::read_file(destination), content) << path;
        }
    }
}

}  // namespace
}  // namespace vaelmoor
