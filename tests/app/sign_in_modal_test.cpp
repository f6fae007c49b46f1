// The sign-in / create-account modal, driven headless through the GUI
// harness, with its jobs against a loopback account service and identity
// provider and the real credential store.

#include "app/ui/screens/sign_in_modal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "app/launcher_app.hpp"
#include "app/ui/painter.hpp"
#include "app/ui/panel.hpp"
#include "app/ui/screens/registration_form.hpp"
#include "app/ui/screens/sign_in_modal_layout.hpp"
#include "app/ui/widgets/text_field.hpp"
#include "harness/gui_harness.hpp"
#include "support/auth_events.hpp"
#include "support/credential_service.hpp"
#include "support/env_guard.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;
namespace layout = ui::modal_layout;
using Errors = ui::FieldErrors;

// The account service and the identity provider in one: password login,
// registration, the display name, and the browser's authorization page,
// which sends the browser straight back with a code and the state.
class TestAccountService {
public:
    // The routes are in place before `start()`, so the first request already finds its handler.
    // The server keeps each request it saw, which is why the handlers check little and the tests
    // compare the recorded bodies instead.
    TestAccountService() {
        auto& routes = server_.routes();
        // Any e-mail and password are accepted, even an empty body, so a test of what was sent
        // must look at `bodies()` and not at the outcome.
        routes.Post("/auth/launcher-login", [](const httplib::Request&, httplib::Response& out) {
            out.set_content(R"({"access_token":"acc-1","refresh_token":"rt-1"})", "application/json");
        });
        routes.Post("/auth/launcher-register", [](const httplib::Request& in, httplib::Response& out) {
            // This parse and the `at("email")` below throw on a body that is not JSON or has no
            // e-mail, so a malformed registration does not get the 201.
            const auto body = nlohmann::json::parse(in.body);
            out.status = 201;
            out.set_content(
                nlohmann::json{{"status", "verify_email"}, {"email", body.at("email")}, {"message", "ok"}}.dump(),
                "application/json");
        });
        routes.Get("/auth/me/characters", [](const httplib::Request&, httplib::Response& out) {
            out.set_content(R"({"display_name":"Mira"})", "application/json");
        });
        // The state goes back exactly as it came: redirect_uri R with state s1 gives
        // `R?code=c&state=s1`. The query is simply appended, so this works for a redirect_uri that
        // has no query of its own.
        routes.Get("/oauth2/authorize", [](const httplib::Request& in, httplib::Response& out) {
            out.set_redirect(in.get_param_value("redirect_uri") + "?code=c&state=" + in.get_param_value("state"));
        });
        // One handler serves both pages; the pattern includes the closing slash, so a path without
        // it does not match.
        routes.Get(R"(/if/flow/(recovery|enrollment)/)", [](const httplib::Request&, httplib::Response& out) {
            out.set_content("<html>flow</html>", "text/html");
        });
        // The refresh token differs from the "rt-1" of the password login, so a token shows which
        // of the two ways produced it.
        routes.Post("/oauth2/token", [](const httplib::Request&, httplib::Response& out) {
            out.set_content(R"({"access_token":"acc-1","refresh_token":"rt-browser"})", "application/json");
        });
        server_.start();
    }

    // Points the app's endpoints at the loopback server. It has to run before a click starts a
    // job, since jobs take their addresses from these fields. `idp_base` ends in a slash while
    // `api_base` does not; keep that difference when changing either.
    void point(LauncherApp& app, const std::string& credential_service) const {
        app.account.api_base = server_.base_url();
        app.account.token_endpoint = server_.base_url() + "/oauth2/token";
        app.account.credential_service = credential_service;
        app.authorize_endpoint = server_.base_url() + "/oauth2/authorize";
        app.idp_base = server_.base_url() + "/";
    }

    // The bodies of the requests for `path`, in order.
    std::vector<std::string> bodies(std::string_view path) const {
        std::vector<std::string> found;
        // A prefix is matched, not the whole path: "/auth/" gathers login, registration and
        // character requests together. Requests without a body still add an empty string, so the
        // size of the result also counts page visits.
        for (const auto& seen : server_.seen())
            if (seen.path.starts_with(path)) found.push_back(seen.body);
        return found;
    }

private:
    test::LoopbackServer server_;
};

// Both ends of the channel go into the one record: jobs send through the app, and the test reads
// `app.auth_receiver` itself. Structured bindings are not moved from implicitly, hence the two
// explicit moves.
LauncherApp make_record() {
    auto [sender, receiver] = make_auth_event_channel();
    return LauncherApp(std::move(sender), std::move(receiver));
}

// Each test gets a fresh app with the modal already open in sign-in mode, its own credential name
// and its own server. Tests set the app's fields directly, draw frames, then look at the fields,
// the painted text, the events sent and the bodies the server received.
class SignInModal : public ::testing::Test {
protected:
    // The body runs after all members are built, so it may use `credentials` and `service`
    // although they are declared after `app`.
    SignInModal() : app(make_record()) {
        app.textures = ui::make_textures(harness.layer().upload).textures;
        service.point(app, credentials.name());
        app.modal.open = true;
        // The pointer is parked at a spot away from the controls, so the first frames are drawn
        // without a hover.
        harness.move_pointer({100.0f, 700.0f});
    }

    // Draws one frame with nothing but the modal in it, so keys and clicks handled elsewhere in
    // the launcher have no effect here.
    const test::Painted& draw() {
        return harness.frame([&] { ui::sign_in_modal(app); });
    }
    void click(gui::Rect rect) {
        harness.click(rect.center(), [&] {
            ui::sign_in_modal(app);
            return false;
        });
        // Parks the pointer again, so the clicked control is not still hovered in the frames a
        // test inspects next.
        harness.move_pointer({100.0f, 700.0f});
    }
    // The width of a link depends on the font, so its horizontal extent is taken from the painted
    // text, while `y` comes from the layout. A text from x 300 to 380 with y 500 is clicked at
    // (340, 500). The ASSERT leaves just this helper; the calling test goes on.
    void click_link(float y, std::string_view link) {
        draw();
        const auto text = harness.painted().text(link);
        ASSERT_TRUE(text) << link;
        click({{text->bounds.min.x, y - 5.0f}, {text->bounds.max.x, y + 5.0f}});
    }
    // Enter, and the frames the focus takes to move on.
    void press_key(int key) {
        harness.tap_key(key);
        for (int i = 0; i < 3; ++i) draw();
    }
    void press_enter() { press_key(ImGuiKey_Enter); }
    // Two frames are drawn so that the focus request is taken up and the user name is ready for
    // typing. The registration fields are left alone, so errors or flags set before the call are
    // still there to be shown.
    void open_create_form() {
        app.modal.create_mode = true;
        app.modal.focus_requested = true;
        draw();
        draw();
    }
    // The next event the modal's job sends, applied as the frame would.
    std::optional<AuthEvent> next_event() { return test::wait_for_event(app.auth_receiver); }

    // Members are destroyed in reverse order: the server stops first, then the app goes, and the
    // harness last. The app holds textures made through the harness's layer, so the harness has to
    // be declared before it.
    test::GuiHarness harness;
    LauncherApp app;
    test::TestCredentialService credentials;
    TestAccountService service;
};

// --- Validation of the create-account form.

TEST_F(SignInModal, RegistrationIsCheckedBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        ui::RegistrationInput input;
        Errors errors;
        const char* sent_username = nullptr;  // null: nothing is sent
        const char* sent_email = nullptr;
    };
    const Case cases[] = {
        {"no dot after the last at sign",
         {"mira", "mira@example.com@host", "pw", "pw"},
         {{"email", {"Enter a valid email address"}}}},
        {"two at signs, a dot in the last part",
         {"mira", "a@b@example.com", "pw", "pw"},
         {},
         "mira",
         "a@b@example.com"},
        {"nothing before the at sign", {"mira", "@example.com", "pw", "pw"}, {}, "mira", "@example.com"},
        {"surrounding spaces removed", {"  mira ", " mira@example.com\t", "pw", "pw"}, {}, "mira", "mira@example.com"},
        {"empty confirmation", {"mira", "mira@example.com", "pw", ""}, {{"password_repeat", {"Required"}}}},
        {"confirmation that differs",
         {"mira", "mira@example.com", "pw", "wp"},
         {{"password_repeat", {"Passwords don't match"}}}},
        {"a password of spaces", {"mira", "mira@example.com", "   ", "   "}, {}, "mira", "mira@example.com"},
        {"a user name of spaces", {"   ", "mira@example.com", "pw", "pw"}, {{"username", {"Required"}}}},
        {"all empty",
         {"", "", "", ""},
         {{"username", {"Required"}},
          {"email", {"Required"}},
          {"password", {"Required"}},
          {"password_repeat", {"Required"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case left: a case that was sent leaves `running` set, and a
        // stored result would put the accepted screen in place of the form.
        app.registration.running = false;
        app.registration.result.reset();
        // Plants the remains of an earlier refusal. Submitting has to clear them even when the
        // local check fails, so the comparison below is against the whole error map and not just
        // one entry.
        app.registration.field_errors = {{"form", {"an earlier refusal"}}};
        app.registration.failure_message = "Sign-up failed";
        app.registration.offer_signup_page = true;
        app.registration.username = c.input.username;
        app.registration.email = c.input.email;
        app.registration.password = c.input.password;
        app.registration.password_repeat = c.input.password_repeat;
        // The server's record grows over the cases, so the new request is counted from here.
        const std::size_t sent_before = service.bodies("/auth/launcher-register").size();

        open_create_form();
        click(layout::submit_rect);

        EXPECT_EQ(app.registration.field_errors, c.errors);
        EXPECT_FALSE(app.registration.failure_message);
        EXPECT_FALSE(app.registration.offer_signup_page);
        // A job runs exactly in the cases that name an expected e-mail; a failed check leaves the
        // form idle.
        EXPECT_EQ(app.registration.running, c.sent_email != nullptr);
        if (!c.sent_email) continue;
        // Waiting for the event comes before reading the bodies: once the answer is back, the
        // request is certain to be in the server's record.
        auto event = next_event();
        ASSERT_TRUE(event && event->get_if<AuthEvent::Registered>());
        const auto bodies = service.bodies("/auth/launcher-register");
        ASSERT_EQ(bodies.size(), sent_before + 1);
        const auto body = nlohmann::json::parse(bodies.back());
        EXPECT_EQ(body.at("username"), c.sent_username);
        EXPECT_EQ(body.at("email"), c.sent_email);
        EXPECT_EQ(body.at("password"), c.input.password) << "passwords go as typed";
        EXPECT_EQ(body.at("password_repeat"), c.input.password_repeat);
    }
}

TEST_F(SignInModal, FieldErrorsShowUnderTheirFieldsUntilTheFieldIsEdited) {
    // The e-mail has two messages, of which one fits under the row; the user name has an entry
    // with no message at all, which must be drawn without reading a first element.
    app.registration.field_errors = {{"email", {"Email already registered", "second"}}, {"username", {}}};
    open_create_form();
    const auto& painted = draw();
    const auto message = painted.text("Email already registered");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->colour, layout::error_colour);
    EXPECT_EQ(message->family, ui::FontFamily::centaur);
    // Rows count from 0, so 1 is the e-mail. The message starts at the anchor's x and is centred
    // vertically on its y.
    EXPECT_NEAR(message->bounds.min.x, layout::row_error_at(1).x, 1.0f);
    EXPECT_NEAR((message->bounds.min.y + message->bounds.max.y) * 0.5f, layout::row_error_at(1).y, 3.0f);
    EXPECT_FALSE(painted.text("second")) << "only the first message";
    EXPECT_TRUE(painted.has_shape({220, 80, 60, 255})) << "the red outline";

    // Typing into the e-mail row (the second one) clears its errors.
    press_enter();
    harness.type("x");
    draw();
    // The whole entry goes, not just the message that was shown; otherwise "second" would move up
    // and appear.
    EXPECT_FALSE(app.registration.field_errors.contains("email"));
    EXPECT_EQ(app.registration.email, "x");
    EXPECT_FALSE(draw().text("Email already registered"));
}

TEST_F(SignInModal, EnterWalksTheRowsAndSubmitsFromTheLast) {
    open_create_form();
    // Enter after each of the first three texts moves on a row; the fourth Enter, in the
    // confirmation, submits.
    for (const char* text : {" mira ", "mira@example.com", "secret", "secret"}) {
        harness.type(text);
        draw();
        press_enter();
    }
    // The field keeps its spaces; trimming applies to what is sent, so " mira " here becomes
    // "mira" in the request below.
    EXPECT_EQ(app.registration.username, " mira ");
    EXPECT_EQ(app.registration.password_repeat, "secret");
    EXPECT_TRUE(app.registration.running);
    ASSERT_TRUE(next_event());
    const auto body = nlohmann::json::parse(service.bodies("/auth/launcher-register").at(0));
    EXPECT_EQ(body.at("username"), "mira");
}

TEST_F(SignInModal, FormMessageJoinsFormMessagesAndTheRefusal) {
    struct Case {
        const char* name;
        Errors errors;
        std::optional<std::string> failure;
        std::string shown;
    };
    // The refusal comes first, then the "form" messages, joined by spaces: "Refused." and "Try
    // again." give "Refused. Try again." If a field is in error as well, the refusal is dropped in
    // favour of the form messages, but it stays when there are none, so the player still gets a
    // line of text.
    const Case cases[] = {
        {"only form messages", {{"form", {"Try again.", "Later."}}}, std::nullopt, "Try again. Later."},
        {"form messages and the refusal", {{"form", {"Try again."}}}, "Refused.", "Refused. Try again."},
        {"form messages beside a field in error",
         {{"form", {"Try again."}}, {"email", {"Taken"}}},
         "Please fix the highlighted fields.",
         "Try again."},
        {"a field in error and the refusal",
         {{"email", {"Taken"}}},
         "Please fix the highlighted fields.",
         "Please fix the highlighted fields."},
        {"the refusal alone",
         {},
         "Sign-up failed (HTTP 500). Please try again.",
         "Sign-up failed (HTTP 500). Please try again."},
        {"all empty", {}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::form_message(c.errors, c.failure), c.shown);
        app.registration.field_errors = c.errors;
        app.registration.failure_message = c.failure;
        open_create_form();
        const auto& painted = draw();
        if (c.shown.empty()) continue;
        const auto text = painted.text(c.shown);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->colour, layout::error_colour);
        // This message is centred on its anchor, unlike the field messages, which start at theirs.
        EXPECT_NEAR((text->bounds.min.x + text->bounds.max.x) * 0.5f, layout::form_message_at.x, 2.0f);
    }
}

TEST_F(SignInModal, TheSignUpPageIsOfferedOnlyWhenAsked) {
    open_create_form();
    EXPECT_FALSE(draw().text("Open the sign-up page instead"));
    app.registration.offer_signup_page = true;
    EXPECT_TRUE(draw().text("Open the sign-up page instead"));
}

// --- The sign-in form.

TEST_F(SignInModal, SignInSendsTheEmailAsTypedAndSignsIn) {
    // Unlike registration, the sign-in form neither trims nor changes case: the spaces and
    // capitals set here must appear unchanged in the body compared at the end.
    app.sign_in.email = " Mira@Example.com ";
    app.sign_in.password = " pw ";
    draw();
    click(layout::signin_rect);
    EXPECT_TRUE(app.request_running);
    EXPECT_TRUE(app.auth_state.working());
    auto event = next_event();
    ASSERT_TRUE(event);
    const auto* signed_in = event->get_if<AuthEvent::SignedIn>();
    ASSERT_TRUE(signed_in);
    // The name is not part of the login's answer; the job fetches it from "/auth/me/characters"
    // before it reports success.
    EXPECT_EQ(signed_in->display_name, "Mira");
    EXPECT_EQ(service.bodies("/auth/launcher-login"),
              std::vector<std::string>{R"({"email":" Mira@Example.com ","password":" pw "})"});
}

TEST_F(SignInModal, AnEmptyFieldAsksForBothAndStartsNothing) {
    // The first element spells out `std::pair`, which gives the bare braces after it their type.
    for (const auto& [email, password] : {std::pair{"", "pw"}, {"a@b.c", ""}, {"", ""}}) {
        app.sign_in.email = email;
        app.sign_in.password = password;
        // Clears the failure of the previous round, so the message found below must come from this
        // click.
        app.auth_state.value = AuthState::SignedOut{};
        click(layout::signin_rect);
        EXPECT_FALSE(app.request_running);
        ASSERT_TRUE(app.auth_state.failure());
        EXPECT_EQ(*app.auth_state.failure(), "Enter an email and password");
        const auto message = draw().text("Enter an email and password");
        ASSERT_TRUE(message);
        EXPECT_EQ(message->colour, layout::error_colour);
    }
    // A request that should not exist has no event to wait for, so a wrongly started one gets this
    // long to arrive.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(service.bodies("/auth/").empty());
}

TEST_F(SignInModal, EnterMovesFromEmailToPasswordAndThenSubmits) {
    app.modal.focus_requested = true;
    draw();
    draw();
    EXPECT_FALSE(app.modal.focus_requested);
    harness.type("mira@example.com");
    draw();
    press_enter();
    harness.type("hunter2");
    draw();
    EXPECT_EQ(app.sign_in.email, "mira@example.com");
    EXPECT_EQ(app.sign_in.password, "hunter2");
    // Enter in the e-mail field must move the focus and nothing more; the request starts with the
    // Enter in the password field.
    EXPECT_FALSE(app.request_running);
    press_enter();
    EXPECT_TRUE(app.request_running);
    ASSERT_TRUE(next_event());
    EXPECT_EQ(service.bodies("/auth/launcher-login"),
              std::vector<std::string>{R"({"email":"mira@example.com","password":"hunter2"})"});
}

TEST_F(SignInModal, TabMovesBetweenTheFieldsOfTheOpenForm) {
    // The frame after typing lets the field take the text before the next key arrives.
    auto type = [&](const char* text) {
        harness.type(text);
        draw();
    };
    app.modal.focus_requested = true;
    draw();
    draw();
    type("a");
    press_key(ImGuiKey_Tab);
    type("b");
    press_key(ImGuiKey_Tab);  // round to the top
    // Tabbing into a field selects its text, as on any desktop form.
    type("c");
    EXPECT_EQ(app.sign_in.email, "c");
    EXPECT_EQ(app.sign_in.password, "b");

    open_create_form();
    // Five texts for four rows: "U" comes round to the user name and replaces the selected "u",
    // and the Tab after it leaves the focus on the e-mail. Two steps back with Shift then reach
    // the confirmation, where "P" replaces "r".
    for (const char* text : {"u", "e", "p", "r", "U"}) {
        type(text);
        press_key(ImGuiKey_Tab);
    }
    ImGui::GetIO().KeyShift = true;
    press_key(ImGuiKey_Tab);  // back from the e-mail to the user name
    press_key(ImGuiKey_Tab);  // and round to the confirmation
    ImGui::GetIO().KeyShift = false;
    type("P");
    EXPECT_EQ(app.registration.username, "U");
    EXPECT_EQ(app.registration.email, "e");
    EXPECT_EQ(app.registration.password, "p");
    EXPECT_EQ(app.registration.password_repeat, "P");
}

TEST_F(SignInModal, WhatIsTypedWhileTheFocusMovesOnReachesTheNextField) {
    // A password manager's "name, Tab, password, Enter", one frame apart.
    open_create_form();
    // One frame follows each Tab, not the three of `press_key`, so the next text arrives while the
    // focus is still moving. It has to be held for the next field, neither lost nor added to the
    // old one.
    for (const char* text : {"mira", "mira@example.com", "secret"}) {
        harness.type(text);
        draw();
        harness.tap_key(ImGuiKey_Tab);
        draw();
    }
    harness.type("secret");
    // Gives the held text time to reach the confirmation before the fields are compared.
    for (int i = 0; i < 4; ++i) draw();
    EXPECT_EQ(app.registration.username, "mira");
    EXPECT_EQ(app.registration.email, "mira@example.com");
    EXPECT_EQ(app.registration.password, "secret");
    EXPECT_EQ(app.registration.password_repeat, "secret");

    // Enter in the sign-in form, typed on at once.
    app.modal.create_mode = false;
    app.modal.focus_requested = true;
    draw();
    draw();
    harness.type("a@b.c");
    draw();
    harness.tap_key(ImGuiKey_Enter);
    draw();
    harness.type("pw");
    for (int i = 0; i < 4; ++i) draw();
    EXPECT_EQ(app.sign_in.email, "a@b.c");
    EXPECT_EQ(app.sign_in.password, "pw");

    // Nothing is kept once no field has taken the focus for a while.
    app.modal.open = false;
    // Frames without the modal: no field exists that could take the text typed next.
    harness.frame([] {});
    harness.type("lost");
    for (int i = 0; i < 10; ++i) harness.frame([] {});
    app.modal.open = true;
    // Brings the focus back into the form. Had "lost" survived the ten empty frames, it would now
    // land in a field and change one of the values checked below.
    harness.tap_key(ImGuiKey_Tab);
    for (int i = 0; i < 4; ++i) draw();
    EXPECT_EQ(app.sign_in.password, "pw");
    EXPECT_EQ(app.sign_in.email, "a@b.c");
}

TEST_F(SignInModal, PasswordsAreNeverCopiedToTheClipboard) {
    auto select_all_and_copy = [&] {
        ImGui::GetIO().KeyCtrl = true;
        harness.tap_key(ImGuiKey_A);
        draw();
        harness.tap_key(ImGuiKey_C);
        draw();
        // Ctrl is released and a frame drawn before returning, so that text typed next is not
        // taken for a shortcut.
        ImGui::GetIO().KeyCtrl = false;
        draw();
    };
    app.modal.focus_requested = true;
    draw();
    draw();
    harness.type("mira@example.com");
    draw();
    // The marker shows whether a copy happened. The e-mail replaces it, which proves that the key
    // strokes work; only then does the unchanged marker after the password mean that the copy was
    // refused.
    ImGui::SetClipboardText("before");
    select_all_and_copy();
    EXPECT_STREQ(ImGui::GetClipboardText(), "mira@example.com");

    press_enter();
    harness.type("hunter2");
    draw();
    ImGui::SetClipboardText("before");
    select_all_and_copy();
    EXPECT_STREQ(ImGui::GetClipboardText(), "before");
    EXPECT_FALSE(draw().text("hunter2")) << "masked";
}

TEST_F(SignInModal, CloseIsRefusedWhileARequestOrARegistrationRuns) {
    for (auto [request, registering] : {std::pair{true, false}, {false, true}}) {
        app.request_running = request;
        app.registration.running = registering;
        // Shows the form that belongs to the running job: the create form for a registration, the
        // sign-in form for a request.
        app.modal.create_mode = registering;
        click(layout::close_rect);
        EXPECT_TRUE(app.modal.open);
    }
    // The same click closes the modal once both flags are off, so the refusals above were not
    // simply clicks that missed.
    app.request_running = app.registration.running = false;
    click(layout::close_rect);
    EXPECT_FALSE(app.modal.open);
}

TEST_F(SignInModal, EscapeClosesTheModalOnlyWhileNothingRuns) {
    struct Case {
        bool request_running;
        bool registering;
        bool stays_open;
    };
    for (const Case& c : {Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
        // Reopened for each case, so no case depends on how the one before it ended.
        app.modal.open = true;
        app.request_running = c.request_running;
        app.registration.running = c.registering;
        harness.tap_key(ImGuiKey_Escape);
        harness.app_frame(app);  // the whole frame, as the window host runs it
        harness.app_frame(app);
        EXPECT_EQ(app.modal.open, c.stays_open) << c.request_running << c.registering;
    }
}

TEST_F(SignInModal, TwoClicksOnTheProviderButtonStartOneBrowserSignIn) {
    test::TempDir dir;
    // The tests' own programs come first in PATH, so their "xdg-open" is found before a real one,
    // while the rest of PATH stays usable.
    test::EnvGuard path("PATH", std::string(VAELMOOR_TEST_PROGRAMS_DIR) + ":" + std::getenv("PATH"));
    test::EnvGuard log("VAELMOOR_BROWSER_LOG", (dir.path() / "page").string());
    test::EnvGuard idle("VAELMOOR_BROWSER_IDLE", std::nullopt);
    click(layout::discord_rect);
    EXPECT_TRUE(app.request_running);
    EXPECT_TRUE(app.auth_state.working());
    // The first sign-in is still marked as running here, so this click has to be ignored.
    click(layout::discord_rect);
    auto event = next_event();
    ASSERT_TRUE(event);
    ASSERT_TRUE(event->get_if<AuthEvent::SignedIn>());
    // The first sign-in has finished by now; a second one gets this long to send its event before
    // the channel is checked.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(app.auth_receiver.try_receive()) << "a second sign-in ran";
    EXPECT_EQ(service.bodies("/oauth2/authorize").size(), 1u);
}

TEST_F(SignInModal, RecoveryAndSignUpPagesOpenInTheBrowser) {
    test::TempDir dir;
    test::EnvGuard path("PATH", std::string(VAELMOOR_TEST_PROGRAMS_DIR) + ":" + std::getenv("PATH"));
    test::EnvGuard log("VAELMOOR_BROWSER_LOG", (dir.path() / "page").string());
    test::EnvGuard idle("VAELMOOR_BROWSER_IDLE", std::nullopt);
    // The page is requested by a separate browser process, so this polls for up to 5 s (250 times
    // 20 ms) and returns as soon as there is a request. If none arrives, the result is 0.
    auto opened = [&](std::string_view page) {
        for (int i = 0; i < 250 && service.bodies(page).empty(); ++i) std::this_thread::sleep_for(20ms);
        return service.bodies(page).size();
    };
    click_link(layout::forgot_link_y, "Forgot your password?");
    EXPECT_EQ(opened("/if/flow/recovery/"), 1u);

    open_create_form();
    app.registration.offer_signup_page = true;
    click_link(layout::signup_link_y, "Open the sign-up page instead");
    EXPECT_EQ(opened("/if/flow/enrollment/"), 1u);
    EXPECT_TRUE(app.modal.open) << "the form stays";
    EXPECT_TRUE(app.modal.create_mode);

    // Without any browser the click does nothing at all.
    test::EnvGuard no_browser("PATH", dir.path().string());
    click_link(layout::signup_link_y, "Open the sign-up page instead");
    EXPECT_TRUE(app.modal.open);
    // A browser that cannot be started is not reported as a failed sign-in.
    EXPECT_FALSE(app.auth_state.failure());
    EXPECT_EQ(opened("/if/flow/enrollment/"), 1u);
}

TEST_F(SignInModal, ProviderButtonGreysItsLogoAndKeepsItsLabelWhileBusy) {
    for (bool busy : {false, true}) {
        app.request_running = busy;
        const auto& painted = draw();
        // Texts are listed in the order they were painted: index 0 is the shadow, index 1 the
        // label on top of it.
        const auto labels = painted.texts_equal("Sign in with Discord");
        ASSERT_EQ(labels.size(), 2u) << "shadow and label";
        EXPECT_EQ(labels[1].colour, layout::discord_label_colour);
        EXPECT_FLOAT_EQ(labels[1].size, ui::provider_label_size("Sign in with Discord", 214.0f));
        EXPECT_NEAR((labels[1].bounds.min.x + labels[1].bounds.max.x) * 0.5f, layout::discord_label_at.x, 1.0f);
        // The title, and the button's label unless busy; each with its shadow.
        EXPECT_EQ(painted.texts_equal("Sign In").size(), busy ? 2u : 4u);
    }
}

TEST_F(SignInModal, ProviderLabelTakesTheLargestSizeThatFits) {
    harness.frame([&] {
        const float size = ui::provider_label_size("Sign in with Discord", 214.0f);
        EXPECT_GE(size, 10.0f);
        EXPECT_LE(size, 14.0f);
        // Doubling turns steps of 0.5 into whole numbers: 12.5 gives 25 and passes, 12.3 gives
        // 24.6 and fails.
        EXPECT_FLOAT_EQ(size * 2.0f, std::round(size * 2.0f)) << "steps of 0.5";
        EXPECT_LE(ui::measure_text(ui::FontFamily::trajan, size, "Sign in with Discord").x, 214.0f);
        // Below the cap of 14 the next step up must be too wide, which proves the size is the
        // largest that fits. At 14 there is no next step to test.
        if (size < 14.0f) {
            EXPECT_GT(ui::measure_text(ui::FontFamily::trajan, size + 0.5f, "Sign in with Discord").x, 214.0f);
        }
        // A label too long for any size keeps the floor of 10.
        EXPECT_FLOAT_EQ(
            ui::provider_label_size("Sign in with Discord, or with any of the other providers we offer", 214.0f),
            10.0f);
        // A narrower button shrinks the label by whole steps.
        const float narrow = ui::provider_label_size("Sign in with Discord", 120.0f);
        EXPECT_LT(narrow, size);
        EXPECT_LE(ui::measure_text(ui::FontFamily::trajan, narrow, "Sign in with Discord").x, 120.0f);
    });
}

TEST_F(SignInModal, CreateLinkOpensTheCreateFormAndForgetsAFailure) {
    app.auth_state.value = AuthState::Failed{"Invalid credentials, or use Discord button below"};
    // A result left from an earlier registration would show the accepted screen instead of an
    // empty form, so the link has to discard it too.
    app.registration.result = RegistrationResult{"a@b.c", "ok", false};
    click_link(layout::create_link_y, "Create one");
    EXPECT_TRUE(app.modal.open);
    EXPECT_TRUE(app.modal.create_mode);
    // Checked before the next `draw()`, because drawing the form takes up the request and clears
    // the flag.
    EXPECT_TRUE(app.modal.focus_requested);
    EXPECT_TRUE(app.auth_state.signed_out());
    EXPECT_FALSE(app.registration.result);
    EXPECT_TRUE(draw().text("Join the Quenmark"));

    click_link(layout::to_signin_link_y, "Sign in");
    EXPECT_FALSE(app.modal.create_mode);
    EXPECT_TRUE(draw().text("Welcome back, adventurer"));
}

TEST_F(SignInModal, LinksAreInertWhileASignInOrARegistrationRuns) {
    app.request_running = true;
    click_link(layout::create_link_y, "Create one");
    EXPECT_FALSE(app.modal.create_mode) << "a sign-in runs";
    app.request_running = false;

    open_create_form();
    app.registration.running = true;
    click_link(layout::to_signin_link_y, "Sign in");
    EXPECT_TRUE(app.modal.create_mode) << "a registration runs";
    app.registration.running = false;
    // The same link works once the flag is off, so it was the running registration that held it
    // back.
    click_link(layout::to_signin_link_y, "Sign in");
    EXPECT_FALSE(app.modal.create_mode);
}

// --- After an accepted registration.

TEST_F(SignInModal, RegistrationResultCarriesTheEmailIntoTheSignInForm) {
    app.modal.create_mode = true;
    app.sign_in.password = "old";
    for (bool verify : {true, false}) {
        SCOPED_TRACE(verify ? "confirmation sent" : "ready");
        // The click at the end of the first round left create mode, so it is set again for the
        // second.
        app.modal.create_mode = true;
        // The last value selects the wording: true shows "Check your email" with the address,
        // false shows "Your account is ready" with the service's message.
        app.registration.result = RegistrationResult{"mira@example.com", "Welcome aboard, Mira.", verify};
        const auto& painted = draw();
        EXPECT_TRUE(painted.text("Create Account"));
        EXPECT_FALSE(painted.text("Join the Quenmark")) << "no subtitle after a registration";
        EXPECT_EQ(painted.text("Check your email").has_value(), verify);
        EXPECT_EQ(painted.text("mira@example.com").has_value(), verify);
        EXPECT_EQ(painted.text("Your account is ready").has_value(), !verify);
        EXPECT_EQ(painted.text("Welcome aboard, Mira.").has_value(), !verify);
        click(layout::result_signin_rect);
        EXPECT_FALSE(app.modal.create_mode);
        EXPECT_TRUE(app.modal.open);
        EXPECT_TRUE(app.modal.focus_requested);
        EXPECT_EQ(app.sign_in.email, "mira@example.com");
        // Whatever password the form held is dropped: "old" in the first round, "hunter2" from
        // that round in the second.
        EXPECT_EQ(app.sign_in.password, "");
        // What the player types next is the password, never over the e-mail.
        draw();
        draw();
        harness.type("hunter2");
        draw();
        EXPECT_EQ(app.sign_in.email, "mira@example.com");
        EXPECT_EQ(app.sign_in.password, "hunter2");
    }
}

}  // namespace
}  // namespace vaelmoor
