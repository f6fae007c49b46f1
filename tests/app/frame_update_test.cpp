// The per-frame update through the headless harness: each frame as the
// window host gives it, with the real textures and screens.

#include "app/frame_update.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <thread>

#include "account/refresh_token_store.hpp"
#include "screen_fixture.hpp"
#include "support/credential_service.hpp"
#include "support/loopback_service.hpp"
#include "support/stderr_capture.hpp"

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;

class FrameUpdate : public test::ScreenTest {};

TEST_F(FrameUpdate, OnceTheClientRunsAFrameOnlyWaitsAnHour) {
    app.client_running = true;
    app.auth_sender.send(AuthEvent::Error{"late"});
    write_status([](UpdateStatus& s) { s.restart_required = true; });
    const auto before = app.update_status->snapshot();

    const test::Painted& painted = frame();

    EXPECT_EQ(harness.stand_in().frame_requests, std::vector<std::chrono::milliseconds>{3600s});
    EXPECT_TRUE(painted.images.empty());
    EXPECT_TRUE(painted.texts.empty());
    EXPECT_EQ(app.update_status->snapshot(), before);
    EXPECT_FALSE(app.restart_deadline);
    EXPECT_TRUE(app.auth_receiver.try_receive()) << "the event stays in the channel";
    EXPECT_TRUE(exit_codes.empty());
}

TEST_F(FrameUpdate, ARestartCountsDownOnceAndEndsTheProcessWithZero) {
    std::filesystem::create_directories(dir / "install");
    app.install_dir = dir / "install";
    test::write_file(app.install_dir / "update_launcher.bat", "@echo off\n");
    write_status([](UpdateStatus& s) { s.restart_required = true; });
    const auto start = now;

    const test::Painted& first = frame();
    ASSERT_TRUE(app.restart_deadline);
    EXPECT_EQ(*app.restart_deadline, start + 1200ms);
    EXPECT_EQ(app.update_status->snapshot()->status_text, "Restarting launcher...");
    EXPECT_TRUE(first.text("Restarting launcher..."));
    const auto& requests = harness.stand_in().frame_requests;
    EXPECT_NE(std::find(requests.begin(), requests.end(), 150ms), requests.end());

    now = start + 1199ms;
    frame();
    EXPECT_EQ(*app.restart_deadline, start + 1200ms) << "a later frame keeps the deadline";
    EXPECT_TRUE(exit_codes.empty());
    EXPECT_FALSE(std::filesystem::exists(cmd_record));

    now = start + 1200ms;
    test::StderrCapture log;
    frame();
    EXPECT_EQ(exit_codes, std::vector<int>{0});
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[LAUNCHER] Auto-applying launcher update"});
    const auto cmd = wait_for_cmd(10s);
    ASSERT_TRUE(cmd) << "the self-update was started";
    EXPECT_EQ(cmd->at(1), "/C");
}

TEST_F(FrameUpdate, TheRestartEndsTheProcessEvenWhenTheSelfUpdateCannotStart) {
    write_status([](UpdateStatus& s) { s.restart_required = true; });
    frame();
    now += 5s;
    frame();
    EXPECT_EQ(exit_codes, std::vector<int>{0});
}

struct SignedInCase {
    const char* name;
    std::optional<std::string> refresh_token;
    std::vector<std::string> log;
};

class SignedInEvent : public test::ScreenTest, public ::testing::WithParamInterface<SignedInCase> {};

TEST_P(SignedInEvent, SignsInClosesTheModalEmptiesThePasswordAndStoresOnlyAGivenToken) {
    const SignedInCase& c = GetParam();
    test::TestCredentialService credentials;
    app.account.credential_service = credentials.name();
    app.modal.open = true;
    app.request_running = true;
    app.sign_in.email = "mira@example.com";
    app.sign_in.password = "hunter22";
    app.auth_sender.send(AuthEvent::SignedIn{"Mira", "access-9", c.refresh_token});

    std::vector<std::string> lines;
    {
        test::StderrCapture log;
        frame();
        lines = log.lines();
    }

    // The store's own "[KEYRING]" lines are its business.
    std::erase_if(lines, [](const std::string& l) { return l.starts_with("[KEYRING]"); });
    EXPECT_EQ(lines, c.log);
    ASSERT_TRUE(app.auth_state.display_name());
    EXPECT_EQ(*app.auth_state.display_name(), "Mira");
    EXPECT_EQ(app.access_token, "access-9");
    EXPECT_FALSE(app.modal.open);
    EXPECT_EQ(app.sign_in.password, "");
    EXPECT_EQ(app.sign_in.email, "mira@example.com");
    EXPECT_FALSE(app.request_running);
    app.token_writer.wait_until_done();
    EXPECT_EQ(load_refresh_token(credentials.name()), c.refresh_token);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, SignedInEvent,
    ::testing::Values(SignedInCase{"WithoutRefreshToken",
                                   std::nullopt,
                                   {"[AUTH] Authenticated event — refresh_token present: false (len=0)",
                                    "[AUTH] No refresh_token in response — reconnect won't work this session"}},
                      SignedInCase{"WithRefreshToken",
                                   "refresh-12345",
                                   {"[AUTH] Authenticated event — refresh_token present: true (len=13)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameUpdate, EveryWaitingEventIsHandledInOneFrameInTheOrderSent) {
    app.registration.running = true;
    app.registration.password = "pw";
    app.registration.password_repeat = "pw";
    app.registration.field_errors["email"] = {"old"};
    app.auth_sender.send(AuthEvent::Error{"first"});
    app.auth_sender.send(AuthEvent::Registered{"a@example.com", "Welcome", true});
    app.auth_sender.send(AuthEvent::RegistrationFailed{"Taken", {{"username", {"in use"}}}, true});
    app.auth_sender.send(AuthEvent::Error{"second"});
    app.auth_sender.send(AuthEvent::GameTicket{"ticket-1"});  // no client here: the window stays

    frame();

    ASSERT_TRUE(app.auth_state.failure());
    EXPECT_EQ(*app.auth_state.failure(), "second");
    ASSERT_TRUE(app.registration.result);
    EXPECT_EQ(app.registration.result->email, "a@example.com");
    EXPECT_TRUE(app.registration.result->verify_email);
    EXPECT_EQ(app.registration.password, "");
    EXPECT_EQ(app.registration.password_repeat, "");
    EXPECT_EQ(app.registration.failure_message, "Taken");
    EXPECT_EQ(app.registration.field_errors,
              (std::unordered_map<std::string, std::vector<std::string>>{{"username", {"in use"}}}));
    EXPECT_TRUE(app.registration.offer_signup_page);
    EXPECT_FALSE(app.registration.running);
    EXPECT_EQ(harness.stand_in().minimize_commands, 0);
    EXPECT_FALSE(app.client_running);
    EXPECT_TRUE(app.play_failure);
    EXPECT_FALSE(app.auth_receiver.try_receive());
}

TEST_F(FrameUpdate, AGameClientThatCannotStartLeavesTheWindowTheReasonAndPlayForAnotherTry) {
    test::LoopbackService backend([](const test::ReceivedRequest&) { return test::Reply{200, R"({"ticket":"t"})"}; });
    app.account.api_base = backend.base_url();
    app.auth_state.value = AuthState::SignedIn{"Mira"};
    app.access_token = "access-1";
    write_status([](UpdateStatus& s) {
        s.finished = true;
        s.progress = 1.0f;
        s.status_text = "Ready to play";
    });
    const gui::Point play{1057.0f, 537.0f};
    const auto click_play_and_wait = [&] {
        click(play);
        for (int i = 0; i < 500 && app.request_running; ++i) {
            std::this_thread::sleep_for(10ms);
            frame();
        }
        ASSERT_FALSE(app.request_running) << "Play stays disabled";
        frame();
    };

    click_play_and_wait();
    const auto line = harness.painted().text("Could not start the game: Vaelmoor-Game.exe is missing");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->colour, (ui::Rgba{255, 150, 130, 255}));
    EXPECT_EQ(harness.stand_in().minimize_commands, 0);
    EXPECT_FALSE(app.client_running);

    // Not a real program either: the system's reason this time.
    test::write_file(dir / "Vaelmoor-Game.exe", "not a program");
    click_play_and_wait();
    EXPECT_TRUE(harness.painted().text("Could not start the game: Permission denied"));
    EXPECT_EQ(backend.requests().size(), 2u);
    EXPECT_EQ(harness.stand_in().minimize_commands, 0);
}

TEST_F(FrameUpdate, APressOnAButtonStartsNoDragAndOneOnTheBackgroundMovesTheWindowUntilTheRelease) {
    const gui::Point sign_in_button{1135.0f, 232.0f};
    harness.move_pointer(sign_in_button);
    frame();
    harness.press();
    frame();
    EXPECT_FALSE(app.drag.active);
    harness.release();
    frame();

    const gui::Point background{640.0f, 60.0f};
    harness.move_pointer(background);
    frame();
    harness.press(1);  // any button
    frame();
    EXPECT_TRUE(app.drag.active);
    EXPECT_EQ(app.drag.origin, background);
    EXPECT_EQ(harness.stand_in().frame_requests.back(), 0ms) << "frames come at once while dragging";

    harness.move_pointer({700.0f, 90.0f});
    frame();
    const gui::Point outer_min = harness.stand_in().outer->min;
    const std::vector<gui::Point> moved{gui::Point{outer_min.x + 60.0f, outer_min.y + 30.0f}};
    EXPECT_EQ(harness.stand_in().positions, moved);

    // The moved window brings the pointer back to where it was pressed.
    harness.move_pointer(background);
    harness.release(1);
    frame();
    EXPECT_FALSE(app.drag.active);
    EXPECT_TRUE(harness.stand_in().positions.empty());
    harness.move_pointer({720.0f, 100.0f});
    frame();
    EXPECT_TRUE(harness.stand_in().positions.empty());
}

TEST_F(FrameUpdate, AMovementThatArrivesWithTheReleaseStillMovesTheWindow) {
    const gui::Point background{640.0f, 60.0f};
    harness.move_pointer(background);
    frame();
    harness.press();
    frame();
    ASSERT_TRUE(app.drag.active);

    harness.move_pointer({610.0f, 100.0f});
    harness.release();
    frame();
    const gui::Point outer_min = harness.stand_in().outer->min;
    const std::vector<gui::Point> moved{gui::Point{outer_min.x - 30.0f, outer_min.y + 40.0f}};
    EXPECT_EQ(harness.stand_in().positions, moved);
    EXPECT_FALSE(app.drag.active);
}

TEST_F(FrameUpdate, ADragStartsWhereThePressHappenedThoughThePointerMovedOnBeforeTheFrame) {
    harness.move_pointer({640.0f, 60.0f});
    frame();
    harness.move_pointer({660.0f, 70.0f});
    harness.press_at({640.0f, 60.0f});
    frame();
    ASSERT_TRUE(app.drag.active);
    const gui::Point outer_min = harness.stand_in().outer->min;
    const std::vector<gui::Point> moved{gui::Point{outer_min.x + 20.0f, outer_min.y + 10.0f}};
    EXPECT_EQ(harness.stand_in().positions, moved);
}

TEST_F(FrameUpdate, APressInsideTheNewsPanelStartsNoDrag) {
    harness.move_pointer({300.0f, 400.0f});
    frame();
    harness.press();
    frame();
    EXPECT_FALSE(app.drag.active);
}

struct EscapeCase {
    const char* name;
    bool request_running;
    bool registering;
    bool stays_open;
};

class EscapeKey : public test::ScreenTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeKey, ClosesTheModalOnlyWhileNothingRuns) {
    const EscapeCase& c = GetParam();
    app.modal.open = true;
    app.request_running = c.request_running;
    app.registration.running = c.registering;
    frame();
    harness.tap_key(ImGuiKey_Escape);
    frame();
    EXPECT_EQ(app.modal.open, c.stays_open);
}

INSTANTIATE_TEST_SUITE_P(States, EscapeKey,
                         ::testing::Values(EscapeCase{"Idle", false, false, false},
                                           EscapeCase{"SignInRuns", true, false, true},
                                           EscapeCase{"RegistrationRuns", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameUpdate, TheBackgroundIsRebuiltOnlyWhenTheScaleMovesByAThousandthOrMore) {
    frame();
    const auto bg = [&] { return harness.upload(texture(ui::TextureId::bg)); };
    ASSERT_TRUE(bg());
    EXPECT_EQ(bg()->image.width, 1280u);
    EXPECT_EQ(bg()->image.height, 720u);
    EXPECT_EQ(bg()->options.filter, gui::TextureFilter::linear);
    const std::size_t uploads = harness.upload_count();

    harness.set_pixels_per_point(1.0009f);
    frame();
    EXPECT_EQ(app.background.pixels_per_point, 1.0f);

    struct Step {
        float scale;
        std::uint32_t width, height;
    };
    for (const Step& step : {Step{1.25f, 1600, 900}, Step{2.0f, 2560, 1440}, Step{1.001f, 1281, 721}}) {
        harness.set_pixels_per_point(step.scale);
        frame();
        EXPECT_EQ(app.background.pixels_per_point, step.scale);
        EXPECT_EQ(bg()->image.width, step.width) << step.scale;
        EXPECT_EQ(bg()->image.height, step.height) << step.scale;
    }
    EXPECT_EQ(harness.upload_count(), uploads) << "the texture is replaced in place";
}

TEST_F(FrameUpdate, FramesComeEvery33MillisecondsAndEvery250WhileMinimised) {
    frame();
    EXPECT_EQ(harness.stand_in().frame_requests, std::vector<std::chrono::milliseconds>{33ms});
    harness.stand_in().is_minimized = true;
    frame();
    EXPECT_EQ(harness.stand_in().frame_requests, std::vector<std::chrono::milliseconds>{250ms});
}

}  // namespace
}  // namespace vaelmoor
