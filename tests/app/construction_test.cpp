// The application record's construction, without a window: its account
// jobs run against loopback services and the real credential store.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <thread>

#include "app/launcher_app.hpp"
#include "app/ui/image_loaders.hpp"
#include "core/install_dir.hpp"
#include "harness/gui_harness.hpp"
#include "support/auth_events.hpp"
#include "support/credential_service.hpp"
#include "support/loopback_service.hpp"
#include "support/process_run.hpp"
#include "support/stderr_capture.hpp"

namespace vaelmoor {
namespace {

TEST(Construction, StoredTokenSignsInSilentlyThroughTheRecordsChannel) {
    test::TestCredentialService credentials;
    ASSERT_TRUE(open_refresh_token_entry(credentials.name())->save("stored-1"));
    test::LoopbackService backend([](const test::ReceivedRequest& request) {
        if (request.path == "/auth/me/characters") return test::Reply{200, R"({"display_name":"Mira"})"};
        return test::Reply{200, R"({"access_token":"acc","refresh_token":"rotated-2"})"};
    });
    AccountSettings account{backend.base_url(), backend.base_url() + "/token", credentials.name()};
    test::GuiHarness harness;
    gui::CreationContext& context = harness.creation_context();

    auto app = build_app(context, account);
    auto event = test::wait_for_event(app->auth_receiver);

    ASSERT_TRUE(event);
    const auto* signed_in = event->get_if<AuthEvent::SignedIn>();
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->display_name, "Mira");
    EXPECT_EQ(signed_in->refresh_token, "rotated-2");
    EXPECT_EQ(*open_refresh_token_entry(credentials.name())->load(), "rotated-2");
}

TEST(Construction, WithoutAStoredTokenNoSignInStarts) {
    test::TestCredentialService credentials;
    test::LoopbackService backend([](const test::ReceivedRequest&) { return test::Reply{500, ""}; });
    AccountSettings account{backend.base_url(), backend.base_url() + "/token", credentials.name()};
    test::GuiHarness harness;
    gui::CreationContext& context = harness.creation_context();

    auto app = build_app(context, account);
    // The record's own sender still reaches its receiver.
    app->auth_sender.send(AuthEvent::Error{"probe"});
    auto event = app->auth_receiver.try_receive();
    ASSERT_TRUE(event && event->get_if<AuthEvent::Error>());
    EXPECT_TRUE(backend.requests().empty());
}

TEST(Construction, BindsTheTicketRefreshServerWithAFreshSecretAndLogsOnlyItsPort) {
    test::TestCredentialService credentials;
    test::LoopbackService backend([](const test::ReceivedRequest&) { return test::Reply{500, ""}; });
    AccountSettings account{backend.base_url(), backend.base_url() + "/token", credentials.name()};
    test::GuiHarness harness;
    gui::CreationContext& context = harness.creation_context();

    test::StderrCapture log;
    auto first = build_app(context, account);
    auto second = build_app(context, account);
    ASSERT_TRUE(first->refresh_port && first->refresh_secret);
    ASSERT_TRUE(second->refresh_port && second->refresh_secret);
    EXPECT_EQ(first->refresh_secret->size(), 48u);
    EXPECT_EQ(first->refresh_secret->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(*first->refresh_secret, *second->refresh_secret);
    EXPECT_NE(*first->refresh_port, *second->refresh_port);
    EXPECT_THAT(log.lines(), ::testing::Contains("[LAUNCHER-IPC] Ticket server listening on 127.0.0.1:" +
                                                 std::to_string(*first->refresh_port)));

    // Its thread serves with the record's secret: authorized, but nothing
    // is stored.
    httplib::Client client("127.0.0.1", *first->refresh_port);
    auto answer = client.Post("/refresh", {{"Authorization", "Bearer " + *first->refresh_secret}}, "", "text/plain");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    EXPECT_EQ(answer->body, R"({"error":"no refresh token in keyring"})");
    EXPECT_THAT(log.text(), ::testing::Not(::testing::HasSubstr(*first->refresh_secret)));
}

TEST(Construction, TheRecordStartsWithWhatConstructionMadeForIt) {
    test::TestCredentialService credentials;
    test::LoopbackService backend([](const test::ReceivedRequest&) { return test::Reply{500, ""}; });
    AccountSettings account{backend.base_url(), backend.base_url() + "/token", credentials.name()};
    test::GuiHarness harness;

    auto app = build_app(harness.creation_context(), account);
    // What construction hands the record; its other fields keep their
    // declared initial values.
    for (const gui::Texture& texture : app->textures.all()) EXPECT_NE(texture.id, 0u);
    EXPECT_EQ(app->background.image.width, app->textures[ui::TextureId::bg].width);
    EXPECT_FALSE(app->background.image.pixels.empty());
    EXPECT_EQ(app->background.pixels_per_point, 0.0f) << "the first frame builds the background for its scale";
    EXPECT_TRUE(app->auth_state.signed_out()) << "a stored token signs in later, through its job";
    EXPECT_EQ(app->install_dir, parent_dir().value());
    EXPECT_EQ(app->account.api_base, account.api_base);
    EXPECT_TRUE(app->refresh_secret && app->refresh_port);
    EXPECT_TRUE(app->update_status);
    // The application interface's other slots.
    EXPECT_EQ(app->auto_save_interval(), std::chrono::seconds(30));
    EXPECT_EQ(app->clear_color(), (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(app->persist_gui_memory());
}

TEST(Construction, BuildsFontsAndTexturesBeforeAnyJobAndInstallsMissingImageLoadersOnly) {
    test::GuiHarness harness;
    struct CountingLoader final : ui::ImageLoader {
        ui::ImageKind kind() const override { return ui::ImageKind::svg; }
        std::optional<gui::RgbaImage> load(std::span<const std::uint8_t>, std::uint32_t w,
                                           std::uint32_t h) const override {
            return gui::RgbaImage{std::vector<std::uint8_t>(std::size_t{w} * h * 4, 7), w, h};
        }
    };
    harness.layer().images.install(std::make_unique<CountingLoader>());
    auto app = create_app(harness.creation_context());
    ASSERT_TRUE(app);
    EXPECT_TRUE(harness.layer().images.has(ui::ImageKind::raster));
    EXPECT_TRUE(harness.layer().fonts.built());
    // The SVG loader that was there already is the one that answers.
    auto texture = harness.layer().images.texture("bytes://x.svg", {}, 4, 4, harness.layer().upload);
    ASSERT_TRUE(texture);
    EXPECT_EQ(harness.upload(texture->id)->image.pixels[0], 7);
}

// From here on every bind() of this process fails with "address in use";
// connecting (the session bus, HTTP) still works. Only for a forked copy of
// the test.
bool make_every_bind_fail() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_bind, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EADDRINUSE & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Without a stored token and with the loopback bind failing only the update
// worker runs: no sign-in, no ticket-refresh server.
TEST(Construction, WithAFailingBindOnlyTheUpdateWorkerStarts) {
    // Everything is made in the child: a fork of a process that runs threads
    // (a server, the session bus's worker) may inherit a held lock. ctest
    // runs each test in a process of its own, so the parent runs none.
    const auto result = test::run_in_child([] {
        test::TestCredentialService credentials;  // holds no token
        AccountSettings account{"http://127.0.0.1:9", "http://127.0.0.1:9/token", credentials.name()};
        test::GuiHarness harness;
        if (!make_every_bind_fail()) return 3;
        auto app = build_app(harness.creation_context(), account);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            auto status = app->update_status->snapshot();
            if (status && status->finished) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        auto status = app->update_status->snapshot();
        if (!status || !status->finished) return 2;
        return app->refresh_port || app->refresh_secret ? 1 : 0;
    });
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_NE(result.stderr_text.find(
                  "[LAUNCHER] Could not bind local ticket-refresh server; reconnect will be unavailable\n"),
              std::string::npos);
    EXPECT_EQ(result.stderr_text.find("[LAUNCHER-IPC] Ticket server listening"), std::string::npos);
    // No token: the start-up sign-in never started.
    EXPECT_NE(result.stderr_text.find("[KEYRING] load returned no entry"), std::string::npos) << result.stderr_text;
    EXPECT_EQ(result.stderr_text.find("[AUTH]"), std::string::npos) << result.stderr_text;
}

}  // namespace
}  // namespace vaelmoor
