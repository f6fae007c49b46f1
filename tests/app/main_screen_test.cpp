// The main screen through the headless harness, drawn by the real frame.

#include "app/ui/screens/main_screen.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <future>
#include <thread>

#include "account/refresh_token_store.hpp"
#include "app/ui/painter.hpp"
#include "app/ui/screens/main_screen_layout.hpp"
#include "app/ui/screens/news_panel.hpp"
#include "screen_fixture.hpp"
#include "support/credential_service.hpp"
#include "support/loopback_service.hpp"

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;

namespace L = ui::main_layout;

// Pointer targets are taken from the layout the screen is drawn with, so these tests follow when a
// control is moved.
const gui::Point play_centre = L::play.center();
const gui::Point news_up_centre = L::news_up.center();
const gui::Point news_down_centre = L::news_down.center();
const gui::Point news_middle = L::news_area.center();
constexpr float track_length = L::thumb_track.max.y - L::thumb_track.min.y;
constexpr float thumb_centre_x = (L::thumb_left + L::thumb_right) * 0.5f;

// Tests set the app's state, draw frames and then check two things: what the last frame painted
// and what the app's record holds. Input takes effect when a frame is drawn, so a change is
// visible only after the next frame.
class MainScreen : public test::ScreenTest {
protected:
    std::vector<test::DrawnImage> images(ui::TextureId id) const { return harness.painted().images_of(texture(id)); }
    // Found through its texture in the last painted frame, so this is the rectangle really drawn
    // and not one worked out again from the offset. It is nullopt when no thumb was drawn.
    std::optional<gui::Rect> thumb() const {
        const auto drawn = images(ui::TextureId::scroll_thumb);
        if (drawn.empty()) return std::nullopt;
        return drawn.front().rect;
    }
    void long_news(int lines = 80) {
        // The old lines are cleared first, so the text has exactly the requested number of lines.
        write_status([lines](UpdateStatus& s) {
            s.news_lines.clear();
            for (int i = 0; i < lines; ++i) s.news_lines.push_back("Line " + std::to_string(i));
        });
        frame();
        frame();  // the area knows its content from the frame before
    }
    // Depends on the heights the news area measured while drawing, so it is meaningful only after
    // frames with the text in question, as long_news leaves them.
    float largest() const { return ui::largest_news_offset(app.news.content_height, app.news.view_height); }
};

// The first three flags are the conditions for Play; enabled is the outcome expected from them.
struct PlayCase {
    const char* name;
    bool signed_in;
    bool request_running;
    bool finished;
    bool enabled;
};

class PlayButton : public MainScreen, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(PlayButton, IsEnabledOnlyWhenSignedInIdleAndUpdated) {
    const PlayCase& c = GetParam();
    // Nothing answers here: a started request would fail, which is all it may do.
    app.account.api_base = test::unreachable_loopback_url();
    // The flags are set independently of each other, so a case can break one condition and keep
    // the rest.
    if (c.signed_in) sign_in();
    app.request_running = c.request_running;
    if (c.finished) finish_update();

    frame();
    const bool drawn_disabled = !images(ui::TextureId::play_disabled).empty();
    EXPECT_EQ(drawn_disabled, !c.enabled);
    click(play_centre);
    // When a request was already running the flag stays true either way, so this can't show
    // whether a click started another. The test with the loopback service below counts requests
    // for that.
    EXPECT_EQ(app.request_running, c.enabled || c.request_running);
}

// Ready meets all conditions, and each other case breaks exactly one, so a failing case names the
// condition that was ignored.
INSTANTIATE_TEST_SUITE_P(States, PlayButton,
                         ::testing::Values(PlayCase{"Ready", true, false, true, true},
                                           PlayCase{"UpdateRuns", true, false, false, false},
                                           PlayCase{"SignedOut", false, false, true, false},
                                           PlayCase{"RequestRuns", true, true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainScreen, PlayAsksForOneTicketWithTheTokenAndASecondClickDoesNothing) {
    // The service holds its answer until the test releases it, which keeps the first request
    // running during the second click. The future is shared because the handler may run more than
    // once, and each call must be able to wait on it.
    std::promise<void> release;
    auto released = release.get_future().share();
    test::LoopbackService backend([released](const test::ReceivedRequest&) {
        released.wait();
        return test::Reply{200, R"({"ticket":"t-1"})"};
    });
    app.account.api_base = backend.base_url();
    sign_in();
    finish_update();

    click(play_centre);
    EXPECT_TRUE(app.request_running);
    EXPECT_TRUE(harness.painted().text("Starting the game..."));
    click(play_centre);
    // Give a second job, had one started, time to reach the service.
    std::this_thread::sleep_for(300ms);
    // Must happen before the service is torn down, as its handler is still waiting for it.
    release.set_value();
    std::optional<AuthEvent> event;
    // Polls for about five seconds. No frame is drawn meanwhile, so the test takes the event from
    // the receiver itself.
    for (int i = 0; i < 500 && !event; ++i) {
        event = app.auth_receiver.try_receive();
        if (!event) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(event);
    ASSERT_TRUE(event->get_if<AuthEvent::GameTicket>());
    EXPECT_EQ(event->get_if<AuthEvent::GameTicket>()->ticket, "t-1");
    const auto requests = backend.requests();
    // The second click came while the first request was held back, so a count of one shows that it
    // started nothing.
    ASSERT_EQ(requests.size(), 1u);
    test::expect_request(requests[0], {"POST", "/auth/game-token", "", "", "access-1"});
}

TEST_F(MainScreen, TheNewsStaysWithinItsOffsetsWhateverTheButtonsDo) {
    long_news();
    // Everything below needs text longer than its area: if it all fitted, the largest offset would
    // be 0 and no step down could be seen.
    ASSERT_GT(largest(), 100.0f);

    // At the top already, a step up must stop at 0 and not go negative.
    click(news_up_centre);
    EXPECT_EQ(app.news.offset, 0.0f);

    click(news_down_centre);
    EXPECT_FLOAT_EQ(app.news.offset, L::scroll_click_step);
    // A further frame without input must leave the offset alone. A scroll request that was not
    // used up would be applied a second time here.
    frame();
    EXPECT_FLOAT_EQ(app.news.offset, L::scroll_click_step) << "the area took the request";

    // Held: after 0.3 s it runs on at 420 points a second, up to the end.
    harness.move_pointer(news_down_centre);
    harness.press();
    // Enough frames for the hold to run past the end of the text, so the offset has to be stopped
    // at its largest value.
    for (int i = 0; i < 150; ++i) frame();
    harness.release();
    frame();
    frame();
    EXPECT_FLOAT_EQ(app.news.offset, largest());
    ASSERT_TRUE(thumb());
    EXPECT_NEAR(thumb()->max.y, L::thumb_track.max.y, 0.01f) << "the thumb stands at the end of its track";
    // One more step at the end must change nothing, the counterpart of the click at the top.
    click(news_down_centre);
    EXPECT_FLOAT_EQ(app.news.offset, largest());
}

TEST_F(MainScreen, AHeldScrollButtonWaitsBeforeItRepeats) {
    long_news();
    harness.move_pointer(news_down_centre);
    // Drawn with the pointer in place before the press, so the button already knows that it is
    // under the pointer.
    frame();
    harness.press();
    harness.set_frame_time(0.05f);
    for (int i = 0; i < 5; ++i) frame();  // 0.25 s: not yet
    // The offset is still 0 here although the button is down, so pressing alone does not scroll.
    // The single step belongs to a completed click.
    EXPECT_EQ(app.news.offset, 0.0f);
    for (int i = 0; i < 4; ++i) frame();  // past 0.3 s: 420 points a second
    // Nine frames make 0.45 s, of which the three after the 0.3 s mark scroll: 3 * 0.05 * 420 = 63
    // points.
    EXPECT_NEAR(app.news.offset, 3 * 0.05f * L::scroll_hold_speed, 0.5f);
    // A long frame counts as 0.1 s at most.
    harness.set_frame_time(1.0f);
    const float before = app.news.offset;
    frame();
    // With the cap this frame adds 0.1 * 420 = 42 points; its full second would have made the text
    // jump by 420.
    EXPECT_NEAR(app.news.offset, before + L::scroll_max_frame_time * L::scroll_hold_speed, 0.5f);
}

TEST_F(MainScreen, AShortNewsTextGivesTheFullLengthThumb) {
    write_status([](UpdateStatus& s) { s.news_lines = {"Only this."}; });
    // Two frames, because the thumb's length depends on the content height measured in the frame
    // before.
    frame();
    frame();
    ASSERT_TRUE(thumb());
    EXPECT_FLOAT_EQ(thumb()->height(), track_length);
    EXPECT_FLOAT_EQ(thumb()->min.y, L::thumb_track.min.y);
    EXPECT_FLOAT_EQ(thumb()->min.x, L::thumb_left);
    EXPECT_FLOAT_EQ(thumb()->max.x, L::thumb_right);
}

TEST_F(MainScreen, TheThumbFollowsADragFromWhereItWasGrabbed) {
    long_news(200);
    ASSERT_TRUE(thumb());
    const gui::Rect start = *thumb();
    // The thumb takes the share of the track that the visible area has of the whole text, but no
    // less than a minimum that can still be grabbed. Text four times as high as the area gives a
    // quarter of the track, if that is above the minimum.
    EXPECT_FLOAT_EQ(start.height(),
                    std::max(L::thumb_min_length, track_length * L::news_area.height() / app.news.content_height));
    // Ten points below the thumb's top edge, so a thumb that jumped its edge or its centre to the
    // pointer would miss the position expected below.
    const gui::Point grab{thumb_centre_x, start.min.y + 10.0f};
    harness.move_pointer(grab);
    frame();
    harness.press();
    // The press needs a frame of its own while the pointer is still on the thumb, as that is where
    // the drag begins.
    frame();
    EXPECT_TRUE(app.news.thumb_dragging);
    harness.move_pointer({thumb_centre_x, grab.y + 100.0f});
    frame();
    frame();
    // The thumb's top can move only by the track's length less its own, and that way stands for
    // the whole range of offsets. With 300 points of travel, a drag of 100 would scroll by a third
    // of the largest offset.
    const float travel = track_length - start.height();
    EXPECT_NEAR(app.news.offset, 100.0f / travel * largest(), 0.5f);
    ASSERT_TRUE(thumb());
    EXPECT_NEAR(thumb()->min.y, start.min.y + 100.0f, 0.5f);
    harness.release();
    frame();
    EXPECT_FALSE(app.news.thumb_dragging);
}

TEST_F(MainScreen, WhileTheModalIsOpenTheNewsDoesNotScroll) {
    long_news();
    harness.move_pointer(news_middle);
    // Dear ImGui's GetIO refers to the current context, so the harness's context is made current
    // before the wheel is written. A negative value scrolls down.
    ImGui::SetCurrentContext(harness.context());
    ImGui::GetIO().MouseWheel = -3.0f;
    frame();
    frame();
    // The offset must be above 0 here, or its staying the same later would say nothing about the
    // modal.
    const float wheeled = app.news.offset;
    EXPECT_GT(wheeled, 0.0f) << "the wheel scrolls the news while the modal is closed";

    app.modal.open = true;
    ImGui::SetCurrentContext(harness.context());
    // Set again because Dear ImGui clears the wheel at the end of a frame.
    ImGui::GetIO().MouseWheel = -3.0f;
    frame();
    frame();
    click(news_down_centre);
    click(news_up_centre);
    EXPECT_EQ(app.news.offset, wheeled);
}

// The flags say which messages compete for the one status line; text and colour are those of the
// message that must win.
struct StatusCase {
    const char* name;
    bool failed;
    bool request_running;
    bool modal_open;
    std::string text;
    ui::Rgba colour;
};

class StatusLine : public MainScreen, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLine, ShowsTheSignInErrorThenTheGameStartThenTheUpdateStatus) {
    const StatusCase& c = GetParam();
    // The update text is present in all cases, so the others must really displace it and not
    // merely fill an empty line.
    write_status([](UpdateStatus& s) { s.status_text = "Downloading 3 of 9"; });
    if (c.failed) app.auth_state.value = AuthState::Failed{"Wrong password"};
    app.request_running = c.request_running;
    app.modal.open = c.modal_open;

    frame();
    const auto line = harness.painted().text(c.text);
    ASSERT_TRUE(line);
    // The colour is checked apart from the text, since the error alone has a colour of its own.
    EXPECT_EQ(line->colour, c.colour);
    EXPECT_EQ(line->family, ui::FontFamily::ui_bold);
    EXPECT_FLOAT_EQ(line->size, L::status_size);
    EXPECT_NEAR(line->bounds.center().x, L::status_at.x, 1.0f);
    EXPECT_NEAR(line->bounds.center().y, L::status_at.y, 3.0f);
}

constexpr ui::Rgba plain = L::status_colour;
constexpr ui::Rgba error_red = L::status_error_colour;

// ErrorFirst has a failure and a running request at once, which is what proves the order between
// them. ModalHidesErrorAndStart repeats both flags with the modal open, and the line falls back to
// the update text.
INSTANTIATE_TEST_SUITE_P(
    Precedence, StatusLine,
    ::testing::Values(StatusCase{"ErrorFirst", true, true, false, "Wrong password", error_red},
                      StatusCase{"GameStarting", false, true, false, "Starting the game...", plain},
                      StatusCase{"Update", false, false, false, "Downloading 3 of 9", plain},
                      StatusCase{"ModalHidesErrorAndStart", true, true, true, "Downloading 3 of 9", plain}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainScreen, SignOutLeavesNoTokenAndTheSignedOutLayout) {
    test::TestCredentialService credentials;
    app.account.credential_service = credentials.name();
    // A token is stored first, so that its absence at the end is the work of the sign-out.
    ASSERT_TRUE(save_refresh_token("stored-7", credentials.name()));
    sign_in("Mira");
    frame();
    EXPECT_TRUE(harness.painted().text("Signed in as"));
    EXPECT_TRUE(harness.painted().text("Mira"));

    click(L::sign_out.center());
    // Draws the signed-out layout that the text checks below read.
    frame();

    EXPECT_TRUE(app.auth_state.signed_out());
    EXPECT_FALSE(app.access_token);
    // The stored token is removed through the token writer, apart from the frame that took the
    // click. Loading before it is done could still find stored-7.
    app.token_writer.wait_until_done();
    EXPECT_FALSE(load_refresh_token(credentials.name()));
    EXPECT_TRUE(harness.painted().text("Not signed in"));
    EXPECT_FALSE(harness.painted().text("Signed in as"));
    EXPECT_TRUE(harness.painted().text("Sign In"));
    EXPECT_TRUE(harness.painted().text("Create Account"));
}

TEST_F(MainScreen, SignInAndCreateAccountOpenTheModalInTheirModeAndClearAnError) {
    // The modal, drawn over the screen in the same frame, takes the focus
    // request: what is typed next lands in the form's first field.
    auto first_field_takes = [&](const std::string& text) {
        EXPECT_FALSE(app.modal.focus_requested) << "taken by the modal";
        harness.type(text);
        for (int i = 0; i < 3; ++i) frame();
    };
    // Starting from a failure lets the signed_out check show that opening the form clears the
    // error.
    app.auth_state.value = AuthState::Failed{"Wrong password"};
    click(L::create_account.center());
    EXPECT_TRUE(app.modal.open);
    EXPECT_TRUE(app.modal.create_mode);
    EXPECT_TRUE(app.auth_state.signed_out());
    first_field_takes("mira");
    // The two modes fill different records: the first field is the username when creating an
    // account and the email when signing in. The place where the typed text lands thus also tells
    // which form was shown.
    EXPECT_EQ(app.registration.username, "mira");

    // Closed by hand, because an open modal would lie over the button clicked next.
    app.modal.open = false;
    click(L::sign_in.center());
    EXPECT_TRUE(app.modal.open);
    EXPECT_FALSE(app.modal.create_mode);
    first_field_takes("a@b.c");
    EXPECT_EQ(app.sign_in.email, "a@b.c");
}

TEST_F(MainScreen, TheOtherServerEntryChoosesItsServer) {
    frame();
    EXPECT_TRUE(harness.painted().text("Global"));
    // The chosen entry is known by this colour. The same value is expected of "Test" after the
    // click, so the highlight has to move with the choice.
    EXPECT_EQ(harness.painted().text("Global")->colour, (ui::Rgba{255, 247, 222, 255}));
    click(L::server_entries[1].rect.center());
    EXPECT_EQ(app.server, GameServer::test);
    frame();
    EXPECT_EQ(harness.painted().text("Test")->colour, (ui::Rgba{255, 247, 222, 255}));
    click(L::server_entries[0].rect.center());
    EXPECT_EQ(app.server, GameServer::global);
}

struct CloseCase {
    const char* name;
    bool restart_required;
};

class CloseButton : public MainScreen, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseButton, ClosesTheWindowAndStartsAWaitingSelfUpdateFirst) {
    const bool waiting = GetParam().restart_required;
    // The script exists in both cases, so the restart_required flag must decide whether it is run,
    // not the file's presence.
    test::write_file(app.install_dir / "update_launcher.bat", "@echo off\n");
    // The countdown would end the process first: its deadline is far away.
    app.restart_deadline = now + 1h;
    write_status([waiting](UpdateStatus& s) { s.restart_required = waiting; });

    click(L::win_close.center());

    EXPECT_EQ(harness.stand_in().close_commands, 1);
    // A command that should come gets ten seconds and ends the wait when it arrives. For one that
    // should not come the whole wait is spent, so that one is short.
    EXPECT_EQ(wait_for_cmd(waiting ? 10s : 500ms).has_value(), waiting);
    // Closing goes through the window's close command; no exit of the process was asked for.
    EXPECT_TRUE(exit_codes.empty());
}

INSTANTIATE_TEST_SUITE_P(Updates, CloseButton,
                         ::testing::Values(CloseCase{"UpdateWaiting", true}, CloseCase{"NoUpdate", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainScreen, TheMinimiseButtonMinimisesTheWindow) {
    // Pointer, press and release get a frame each, so the button sees them one after the other.
    harness.move_pointer(L::win_min.center());
    frame();
    harness.press();
    frame();
    harness.release();
    frame();
    EXPECT_EQ(harness.stand_in().minimize_commands, 1);
}

TEST(HeaderPlate, IsFortyTwoPointsTallAndCentredWhateverItsAspect) {
    struct Case {
        std::uint32_t width, height;
        float expected_width;
    };
    // The width follows from the fixed height and the image's aspect: 516 by 84 gives 42 * 516 /
    // 84 = 258, and 2000 by 21 gives 4000. Very wide and very tall images are included to show
    // that neither side is limited.
    for (const Case& c : {Case{516, 84, 258.0f}, Case{100, 100, 42.0f}, Case{84, 516, 84.0f * 42.0f / 516.0f},
                          Case{2000, 21, 4000.0f}}) {
        const gui::Rect r = ui::header_plate_rect(L::server_plate.centre_x, L::server_plate.top, c.width, c.height);
        EXPECT_FLOAT_EQ(r.height(), L::plate_height);
        EXPECT_FLOAT_EQ(r.min.y, L::server_plate.top);
        EXPECT_NEAR(r.width(), c.expected_width, 1e-3f);
        EXPECT_FLOAT_EQ(r.center().x, L::server_plate.centre_x);
    }
}

TEST_F(MainScreen, PaintsThePlatesWithTheirShadowedHeadings) {
    frame();
    const auto plates = images(ui::TextureId::header_plate);
    ASSERT_EQ(plates.size(), 3u);
    // The images are listed in the order they were drawn, so this array has to keep the screen's
    // order: news, account, server.
    const L::Plate expected[] = {L::news_plate, L::account_plate, L::server_plate};
    for (std::size_t i = 0; i < plates.size(); ++i) {
        EXPECT_FLOAT_EQ(plates[i].rect.center().x, expected[i].centre_x);
        EXPECT_FLOAT_EQ(plates[i].rect.min.y, expected[i].top);
        EXPECT_FLOAT_EQ(plates[i].rect.height(), L::plate_height);
    }
    // Kept as a copy, because the reference frames drawn in the loop below replace what the
    // harness has painted last.
    const test::Painted screen = harness.painted();
    struct Heading {
        const char* text;
        gui::Point centre;
    };
    for (const Heading& heading : {Heading{"News", {430.0f, 158.0f}}, Heading{"Account", {1055.0f, 158.0f}},
                                   Heading{"Server", {1055.0f, 399.0f}}}) {
        const auto drawn = screen.texts_equal(heading.text);
        // The heading is drawn twice, first the translucent black shadow and then the text over
        // it, so the order of the two entries matters.
        ASSERT_EQ(drawn.size(), 2u) << heading.text;
        EXPECT_EQ(drawn[0].colour, (ui::Rgba{0, 0, 0, 170}));
        EXPECT_EQ(drawn[1].colour, L::heading_colour);
        EXPECT_EQ(drawn[1].family, ui::FontFamily::trajan);
        EXPECT_FLOAT_EQ(drawn[1].size, L::heading_size);
        // Where the painter puts that text centred on the heading's point.
        const auto reference =
            harness
                .frame([&] {
                    ui::paint_shadowed_text(heading.centre, ui::Anchor::center_center,
                                            {ui::FontFamily::trajan, 19.0f, {240, 222, 180, 255}}, heading.text);
                })
                .texts_equal(heading.text);
        ASSERT_EQ(reference.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_FLOAT_EQ(drawn[i].bounds.min.x, reference[i].bounds.min.x) << heading.text;
            EXPECT_FLOAT_EQ(drawn[i].bounds.min.y, reference[i].bounds.min.y) << heading.text;
        }
    }
}

TEST_F(MainScreen, NewsHeadingsAreTrimmedAndDividersDrawNoText) {
    // One line of each kind: a heading between equals signs, a divider and plain text. The heading
    // must appear as "Patch 1.2" without its signs, and the divider must leave no text behind.
    write_status([](UpdateStatus& s) { s.news_lines = {"=== Patch 1.2 ===", "---", "Body text"}; });
    frame();
    frame();
    const auto heading = harness.painted().text("Patch 1.2");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->family, ui::FontFamily::trajan);
    EXPECT_FLOAT_EQ(heading->size, L::news_heading_size);
    EXPECT_EQ(heading->colour, L::name_colour);
    EXPECT_FALSE(harness.painted().text("---"));
    const auto body = harness.painted().text("Body text");
    ASSERT_TRUE(body);
    EXPECT_GE(body->bounds.min.x, L::news_area.min.x);
    // The body has to start below the heading's lower edge, so the heading's larger line is
    // allowed for.
    EXPECT_GT(body->bounds.min.y, heading->bounds.max.y);
}

}  // namespace
}  // namespace vaelmoor
