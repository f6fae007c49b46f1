/*
 * Serves password sign-in, registration, an OAuth code flow with PKCE, game tickets and release
 * files over HTTP. install_backend() creates one Routes object, binds the paths to its methods and
 * sets the limits that apply before a handler runs. A handler checks its input, consults the
 * account store or the sign-in throttle, and answers through the shared send functions. The JSON
 * login and the browser form both ask held_sign_in() before check_credentials(), so they share one
 * count of failures. Tokens, codes and tickets are stored as digests; their plain values go out
 * only in the answer that issues them.
 */
#include "backend.hpp"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "net/http_client.hpp"
#include "sign_in_throttle.hpp"

namespace vaelmoor::devserver {
namespace {

using nlohmann::json;

void log_line(const std::string& line) { log_stderr("[DEVSERVER] " + line); }

// These answers can carry tokens, so no cache may store them.
void send_json(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(), "application/json");
}

// The detail may be any JSON value: a text for a failed login, a list of field errors for an
// invalid registration, or an object naming the fields already taken.
void send_detail(httplib::Response& res, int status, const json& detail) {
    send_json(res, status, json{{"detail", detail}});
}

// Every body the backend takes is a small form or JSON object.
constexpr std::size_t max_body_bytes = 8 * 1024;

// Answers `status` and ends the connection, so that a body left unread is
// never taken for the next request. cpp-httplib closes a connection whose
// content provider gives up; this one gives up once the answer is out.
void refuse_and_close(httplib::Response& res, int status, std::string text) {
    res.status = status;
    res.set_header("Connection", "close");
    // The provider runs after this function has returned, so it shares ownership of the text
    // instead of referring to a local.
    auto body = std::make_shared<std::string>(std::move(text));
    res.set_content_provider(body->size(), "text/plain; charset=utf-8",
                             [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 sink.write(body->data() + offset, body->size() - offset);
                                 return false;
                             });
}

// cpp-httplib reads a chunked body, or one without a length, whole and
// without a limit; only a body of a stated length is held to one.
httplib::Server::HandlerResponse refuse_unbounded_bodies(const httplib::Request& req, httplib::Response& res) {
    const bool has_body = req.method == "POST" || req.method == "PUT" || req.method == "PATCH" ||
                          req.method == "DELETE" || req.method == "PRI";
    // Transfer-Encoding overrides Content-Length in HTTP, so a request with both counts as
    // unbounded. A POST with only "Content-Length: 20" goes on to its handler, where the server's
    // payload limit applies; a chunked one gets 411.
    if (!has_body || (req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")))
        return httplib::Server::HandlerResponse::Unhandled;
    refuse_and_close(res, 411,
                     "Send the body with a Content-Length of at most " + std::to_string(max_body_bytes) + " bytes.");
    return httplib::Server::HandlerResponse::Handled;
}

// A request's method and path for a log line: control characters (a "%0a"
// decoded from the path, say) as %XX, so that one request stays one line.
std::string loggable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be
        // negative and count as a control character. A newline, 0x0A, gives the digits at 0 and 10
        // and becomes "%0A".
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            constexpr char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// --- HTML pages ------------------------------------------------------------

std::string html_escape(std::string_view text) {
    // Both kinds of quote are replaced because the forms below put values inside single-quoted
    // attributes. Each character is handled once, so the ampersand of a replacement is not escaped
    // again.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// The title is escaped here, but the body is inserted as it stands: a caller has to escape any
// request text it puts into the body.
std::string page(std::string_view title, std::string_view body) {
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + html_escape(title) +
           "</title><style>body{font-family:sans-serif;background:#14121a;color:#eee;display:flex;"
           "justify-content:center;padding-top:64px}main{background:#221f2b;padding:32px 40px;border-radius:8px;"
           "min-width:320px}input{display:block;width:100%;margin:6px 0 14px;padding:8px}button{padding:8px "
           "20px}a{color:#d9b86c}.error{color:#ff8080}</style></head><body><main><h2>" +
           html_escape(title) + "</h2>" + std::string(body) + "</main></body></html>";
}

void send_page(httplib::Response& res, int status, std::string_view title, std::string_view body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(page(title, body), "text/html; charset=utf-8");
}

// --- Requests ----------------------------------------------------------------

// The bearer token of a request, if it carries one.
std::optional<std::string> bearer_token(const httplib::Request& req) {
    const std::string value = req.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    // A missing header reads as an empty string and fails the prefix test. "Bearer " with nothing
    // after it is refused too, so a returned token is never empty.
    if (!value.starts_with(prefix) || value.size() == prefix.size()) return std::nullopt;
    return value.substr(prefix.size());
}

std::optional<json> json_object_body(const httplib::Request& req) {
    // With exceptions turned off, broken JSON gives a discarded value instead of throwing. Arrays
    // and plain numbers are refused as well, so text_member() can count on an object.
    auto body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return std::nullopt;
    return body;
}

std::optional<std::string> text_member(const json& object, std::string_view key) {
    const auto it = object.find(key);
    // A member of the wrong type counts as absent: {"email": 5} is treated like a body without an
    // e-mail address.
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A missing parameter and an empty one look the same to the callers, which refuse both wherever a
// value is required.
std::string form_param(const httplib::Request& req, const char* name) {
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

// --- Validation of a new account ---------------------------------------------

bool valid_username(std::string_view name) {
    if (name.size() < 3 || name.size() > 24) return false;
    // The loop variable is unsigned because std::isalnum is undefined for negative values, which a
    // plain char can hold.
    for (const unsigned char c : name)
        if (!std::isalnum(c) && c != '_') return false;
    return true;
}

bool valid_email(std::string_view email) {
    if (email.size() > 254) return false;
    const std::size_t at = email.find('@');
    if (at == 0 || at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos) return false;
    const std::string_view domain = email.substr(at + 1);
    const std::size_t dot = domain.find('.');
    // The domain needs a dot that is neither first nor last: "b.c" passes, while ".c", "b." and
    // "localhost" fail. An empty domain has no dot and fails too.
    if (dot == 0 || dot == std::string_view::npos || domain.ends_with('.')) return false;
    for (const unsigned char c : email)
        if (c <= ' ' || c == 0x7f) return false;
    return true;
}

// E-mail domains that make registration fail on purpose, so the launcher's
// answers to a broken service can be seen by hand.
constexpr std::string_view bad_gateway_domain = "@bad-gateway.test";
constexpr std::string_view server_error_domain = "@server-error.test";

// --- OAuth -------------------------------------------------------------------

// Exactly "http://127.0.0.1:PORT/callback", the port in decimal without a
// leading zero.
bool valid_redirect_uri(std::string_view uri) {
    constexpr std::string_view prefix = "http://127.0.0.1:";
    constexpr std::string_view suffix = "/callback";
    if (!uri.starts_with(prefix) || !uri.ends_with(suffix)) return false;
    const std::string_view port = uri.substr(prefix.size(), uri.size() - prefix.size() - suffix.size());
    // Five digits at most keep the sum below 100000, so it cannot overflow; refusing a leading
    // zero also rules out port 0. "70000" passes here and fails the last comparison.
    if (port.empty() || port.size() > 5 || port.front() == '0') return false;
    unsigned value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535;
}

// Empty text passes, so the caller checks the length separately.
bool is_base64url(std::string_view text) {
    for (const unsigned char c : text)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

bool valid_code_verifier(std::string_view verifier) {
    // These are the lengths PKCE allows for a verifier; checking them first lets token() refuse a
    // malformed request without spending the code.
    if (verifier.size() < 43 || verifier.size() > 128) return false;
    for (const unsigned char c : verifier)
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_' && c != '~') return false;
    return true;
}

// The parameters of an authorization request, from the query (GET) or the
// sign-in form (POST).
struct AuthorizeRequest {
    std::string client_id, redirect_uri, response_type, scope, code_challenge, code_challenge_method, state;

    static AuthorizeRequest from(const httplib::Request& req) {
        // The values are assigned by position and must follow the order in which the members are
        // declared. All are strings, so the compiler would not notice two of them swapped.
        return {form_param(req, "client_id"),      form_param(req, "redirect_uri"),
                form_param(req, "response_type"),  form_param(req, "scope"),
                form_param(req, "code_challenge"), form_param(req, "code_challenge_method"),
                form_param(req, "state")};
    }

    // Why the request cannot be served at all; the tab then shows the reason
    // and is never sent anywhere.
    std::optional<std::string> unredirectable() const {
        // This has to pass before error() is consulted, because an error is reported by
        // redirecting to the very address checked here.
        if (client_id != launcher_client_id) return "Unknown client_id.";
        if (!valid_redirect_uri(redirect_uri)) return "redirect_uri must be http://127.0.0.1:PORT/callback.";
        return std::nullopt;
    }

    // The OAuth error to send back to the redirect address, if any.
    std::optional<std::string> error() const {
        if (response_type != "code") return "unsupported_response_type";
        // An S256 challenge is a SHA-256 digest in unpadded base64url: 256 bits at 6 bits a
        // character make 43 characters. The state must be present because every redirect returns
        // it, which lets the client match the answer to its request.
        if (code_challenge_method != "S256" || code_challenge.size() != 43 || !is_base64url(code_challenge) ||
            state.empty() || state.size() > 512 || scope.find("openid") == std::string::npos)
            return "invalid_request";
        return std::nullopt;
    }

    // The redirect address with `name`=`value` and the state in its query.
    std::string redirect_with(std::string name, std::string value) const {
        // A "?" can be appended without looking for an existing query, since valid_redirect_uri()
        // accepts no address that has one.
        return redirect_uri + "?" + form_urlencode({{std::move(name), std::move(value)}, {"state", state}});
    }

    // The server keeps nothing between showing the form and receiving it, so all seven parameters
    // travel through the browser and are checked again when the form is sent.
    std::string hidden_fields() const {
        std::string out;
        const std::pair<const char*, const std::string*> fields[] = {{"client_id", &client_id},
                                                                     {"redirect_uri", &redirect_uri},
                                                                     {"response_type", &response_type},
                                                                     {"scope", &scope},
                                                                     {"code_challenge", &code_challenge},
                                                                     {"code_challenge_method", &code_challenge_method},
                                                                     {"state", &state}};
        for (const auto& [name, value] : fields)
            out += "<input type='hidden' name='" + std::string(name) + "' value='" + html_escape(*value) + "'>";
        return out;
    }
};

// The e-mail address is filled in again after a failed attempt; the password never is.
std::string sign_in_form(const AuthorizeRequest& request, std::string_view email, std::string_view error) {
    std::string body;
    if (!error.empty()) body += "<p class='error'>" + html_escape(error) + "</p>";
    body += "<form method='post' action='/oauth2/authorize'>" + request.hidden_fields() +
            "<label>E-mail<input type='email' name='email' autocomplete='username' value='" + html_escape(email) +
            "' required autofocus></label><label>Password<input type='password' name='password' "
            "autocomplete='current-password' required></label><button type='submit'>Sign in</button></form>"
            "<p><a href='/if/flow/recovery/'>Forgot your password?</a> &middot; "
            "<a href='/if/flow/enrollment/'>Create an account</a></p>";
    return body;
}

// The handlers capture this object's address, so it must neither move nor go while the server
// runs. The store and the signer are held by reference and have to outlive it. Requests can run in
// parallel on the server's threads; the release and the options are only read after construction.
class Routes {
public:
    Routes(AccountStore& store, const IdTokenSigner& signer, std::optional<ReleaseSite> release, BackendOptions options)
        : store_(store), signer_(signer), release_(std::move(release)), options_(std::move(options)) {}

    void install(httplib::Server& server) {
        server.Post("/auth/launcher-login", [this](const auto& req, auto& res) { launcher_login(req, res); });
        server.Post("/auth/launcher-register", [this](const auto& req, auto& res) { launcher_register(req, res); });
        server.Post("/auth/game-token", [this](const auto& req, auto& res) { game_token(req, res); });
        server.Get("/auth/me/characters", [this](const auto& req, auto& res) { characters(req, res); });
        server.Get("/oauth2/authorize", [this](const auto& req, auto& res) { authorize_page(req, res); });
        server.Post("/oauth2/authorize", [this](const auto& req, auto& res) { authorize_submit(req, res); });
        server.Post("/oauth2/token", [this](const auto& req, auto& res) { token(req, res); });
        server.Get("/if/flow/recovery/", [](const auto&, auto& res) {
            send_page(res, 200, "Account recovery",
                      "<p>The development backend sends no mail. Sign in with the seeded account "
                      "(see the backend's first lines) or create a new one in the launcher.</p>");
        });
        server.Get("/if/flow/enrollment/", [](const auto&, auto& res) {
            send_page(res, 200, "Create an account",
                      "<p>Create your account in the launcher: the development backend confirms its e-mail "
                      "address by itself.</p>");
        });
        // Both prefixes serve the same release, so a client can try the second address when the
        // first one fails.
        for (const std::string base : {"/updates", "/mirror"}) {
            server.Get(base + "/news.txt", [this](const auto&, auto& res) { news(res); });
            server.Get(base + "/manifest.json", [this](const auto&, auto& res) { manifest(res); });
            // The pattern also matches slashes, so a name such as "data/a.bin" reaches file() as
            // one piece.
            server.Get(base + "/files/(.+)", [this](const auto& req, auto& res) { file(req, res); });
        }
    }

private:
    std::expected<json, std::string> issue_tokens(const Account& account) {
        const auto access = random_token();
        const auto refresh = random_token();
        // Both tokens are drawn before either is stored, so a failing random source leaves no row
        // behind.
        if (!access || !refresh) return std::unexpected(std::string("no random source"));
        // One reading of the clock serves the stored expiry times and the claims, so they cannot
        // drift apart.
        const auto now = Clock::now();
        const auto& life = options_.lifetimes;
        if (auto stored =
                store_.remember(SecretKind::access, token_digest(*access), account.id, now + life.access_token);
            !stored)
            return std::unexpected(stored.error());
        if (auto stored =
                store_.remember(SecretKind::refresh, token_digest(*refresh), account.id, now + life.refresh_token);
            !stored)
            return std::unexpected(stored.error());
        const auto epoch = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
        // With a clock of 1000 and an access lifetime of 300 seconds, "iat" is 1000 and "exp" is
        // 1300, in step with the "expires_in" of 300 below. The subject is the account id as text,
        // which stays the same whatever happens to the name or address. The issuer gets its final
        // slash here, so public_base is expected without one.
        const json claims{{"iss", options_.public_base + "/"},
                          {"sub", std::to_string(account.id)},
                          {"aud", launcher_client_id},
                          {"iat", epoch},
                          {"exp", epoch + life.access_token.count()},
                          {"email", account.email},
                          {"email_verified", true},
                          {"preferred_username", account.username},
                          {"name", account.username}};
        return json{{"access_token", *access},
                    {"token_type", "Bearer"},
                    {"expires_in", life.access_token.count()},
                    {"refresh_token", *refresh},
                    {"id_token", signer_.sign(claims)},
                    {"scope", "openid profile email offline_access"}};
    }

    void send_tokens(httplib::Response& res, const Account& account) {
        auto tokens = issue_tokens(account);
        if (!tokens) {
            // The cause goes to the log alone; the client learns only that the server failed.
            log_line("could not issue tokens: " + tokens.error());
            send_json(res, 500, json{{"error", "server_error"}});
            return;
        }
        send_json(res, 200, *tokens);
    }

    // The account of an e-mail and password, the same nothing for an unknown
    // address as for a wrong password, after the same work.
    std::optional<Account> check_credentials(std::string_view email, std::string_view password) {
        auto account = store_.find_by_email(email);
        if (!account) {
            waste_password_check(password);
            // Failures are counted for unknown addresses as well; otherwise being held after
            // several attempts would reveal that an account exists.
            throttle_.failed(email);
            return std::nullopt;
        }
        if (!verify_password(password, account->password_hash)) {
            throttle_.failed(email);
            return std::nullopt;
        }
        throttle_.succeeded(email);
        return account;
    }

    // The text of a refusal while `email` is held after failed sign-ins,
    // with Retry-After set; none when it may try now.
    std::optional<std::string> held_sign_in(std::string_view email, httplib::Response& res) {
        // Callers must ask this before checking a password, and on a refusal they still have to
        // send the 429 themselves: only the header is set here.
        const auto wait = throttle_.held(email);
        if (!wait) return std::nullopt;
        res.set_header("Retry-After", std::to_string(wait->count()));
        return "Too many failed sign-ins for this e-mail address. Try again in " + std::to_string(wait->count()) +
               (wait->count() == 1 ? " second." : " seconds.");
    }

    std::optional<Account> bearer_account(const httplib::Request& req, httplib::Response& res) {
        const auto token = bearer_token(req);
        // Each step runs only if the one before it found something, so a missing header, an
        // expired token and a vanished account all end in the same 401. look_up() leaves the token
        // usable for further requests.
        const auto id = token ? store_.look_up(SecretKind::access, token_digest(*token)) : std::nullopt;
        auto account = id ? store_.find_by_id(*id) : std::nullopt;
        // The refusal is sent here, so a caller that gets nothing must simply return.
        if (!account) {
            res.set_header("WWW-Authenticate", "Bearer");
            send_detail(res, 401, "Invalid or expired access token.");
        }
        return account;
    }

    void launcher_login(const httplib::Request& req, httplib::Response& res) {
        const auto body = json_object_body(req);
        // A body that is not an object yields no members, so one test below covers broken JSON,
        // absent members and members of the wrong type.
        const auto email = body ? text_member(*body, "email") : std::nullopt;
        const auto password = body ? text_member(*body, "password") : std::nullopt;
        if (!email || !password) {
            send_detail(res, 400, "Send a JSON object with the text members email and password.");
            return;
        }
        // While an address is held even the right password is refused, and no hash is computed for
        // it.
        if (const auto held = held_sign_in(*email, res)) {
            send_detail(res, 429, *held);
            return;
        }
        const auto account = check_credentials(*email, *password);
        if (!account) {
            send_detail(res, 401, "Invalid e-mail or password.");
            return;
        }
        send_tokens(res, *account);
    }

    void launcher_register(const httplib::Request& req, httplib::Response& res) {
        const auto body = json_object_body(req);
        if (!body) {
            send_detail(res, 400, "The request body is not a JSON object.");
            return;
        }
        // Errors are collected instead of ending at the first one, so the client can mark every
        // wrong field at once.
        json errors = json::array();
        const auto field = [&](const char* name) {
            auto value = text_member(*body, name);
            // The inner braces around "body" and the name form a JSON array, while the outer pairs
            // become an object, for example {"loc": ["body", "email"], "msg": "Field required."}.
            if (!value) errors.push_back({{"loc", {"body", name}}, {"msg", "Field required."}});
            return value.value_or("");
        };
        const std::string username = field("username");
        const std::string email = field("email");
        const std::string password = field("password");
        const std::string repeat = field("password_repeat");
        const auto refuse = [&](const char* name, const char* message) {
            errors.push_back({{"loc", {"body", name}}, {"msg", message}});
        };
        // The rules are applied only when all four fields are present. A missing field was
        // replaced by an empty text, which would otherwise be reported a second time as an invalid
        // value.
        if (errors.empty()) {
            if (!valid_username(username)) refuse("username", "Use 3 to 24 letters, digits or underscores.");
            if (!valid_email(email)) refuse("email", "Enter a valid e-mail address.");
            if (password.size() < 8) refuse("password", "Use at least 8 characters.");
            if (password.size() > 128) refuse("password", "Use at most 128 characters.");
            if (repeat != password) refuse("password_repeat", "The passwords do not match.");
        }
        if (!errors.empty()) {
            send_detail(res, 422, errors);
            return;
        }
        // These failures come after validation and before the store is touched, so no account is
        // created. The comparison is case-sensitive. The bodies are not JSON, unlike this
        // handler's other answers.
        if (email.ends_with(bad_gateway_domain)) {
            res.status = 502;
            res.set_content("<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html");
            return;
        }
        if (email.ends_with(server_error_domain)) {
            res.status = 500;
            res.set_content("Internal Server Error", "text/plain");
            return;
        }
        // Both fields are looked up before answering, so a client with two conflicts hears of
        // both. Each field holds a list with one message.
        json taken = json::object();
        if (store_.email_taken(email)) taken["email"] = {"This e-mail address is already registered."};
        if (store_.username_taken(username)) taken["username"] = {"This user name is taken."};
        if (!taken.empty()) {
            send_detail(res, 409, json{{"message", "Choose another e-mail address or user name."}, {"fields", taken}});
            return;
        }
        // Hashing a password is slow by design, so it waits until the cheaper checks have passed.
        // A failed hash takes the same error path as a failed insert.
        const auto hash = hash_password(password);
        const auto id = hash ? store_.create_account(email, username, *hash)
                             : std::expected<std::int64_t, std::string>(std::unexpected(hash.error()));
        if (!id) {
            // Two registrations of one name racing: the database's constraint
            // decides.
            log_line("could not create an account: " + id.error());
            send_detail(res, 409, "Choose another e-mail address or user name.");
            return;
        }
        // The user name has passed valid_username(), so it contains no character that could break
        // the log line.
        log_line("new account " + username + ": e-mail address confirmed by the development backend (no mail sent)");
        // The status asks for a confirmation by mail, but create_account() has already stored the
        // address as confirmed, so the account can sign in at once.
        send_json(res, 201,
                  json{{"status", "verify_email"},
                       {"email", email},
                       {"message", "Check your inbox to confirm your e-mail address."}});
    }

    void game_token(const httplib::Request& req, httplib::Response& res) {
        const auto account = bearer_account(req, res);
        // bearer_account() has already sent the 401.
        if (!account) return;
        const auto ticket = random_token();
        // The ticket is dereferenced only if one was drawn. It must be stored before it is sent,
        // or the client would hold a ticket that no lookup can find.
        if (!ticket || !store_.remember(SecretKind::ticket, token_digest(*ticket), account->id,
                                        Clock::now() + options_.lifetimes.ticket)) {
            send_detail(res, 500, "Could not issue a ticket.");
            return;
        }
        send_json(res, 200, json{{"ticket", *ticket}, {"expires_in", options_.lifetimes.ticket.count()}});
    }

    void characters(const httplib::Request& req, httplib::Response& res) {
        const auto account = bearer_account(req, res);
        if (!account) return;
        // Nothing about characters is stored: the list is always one character of level 1 that
        // bears the account's user name.
        send_json(res, 200,
                  json{{"display_name", account->username},
                       {"characters", json::array({json{{"name", account->username}, {"level", 1}}})}});
    }

    // The request when it may be served; otherwise it has been answered.
    static std::optional<AuthorizeRequest> servable_request(const httplib::Request& req, httplib::Response& res) {
        auto request = AuthorizeRequest::from(req);
        // A request with an unknown client or a bad address is answered on the page itself, since
        // redirecting would send the browser to an address that was not accepted. Faults found
        // after that go back to the client as a redirect.
        if (const auto reason = request.unredirectable()) {
            send_page(res, 400, "Sign-in request refused", "<p class='error'>" + html_escape(*reason) + "</p>");
            return std::nullopt;
        }
        if (const auto error = request.error()) {
            res.set_redirect(request.redirect_with("error", *error));
            return std::nullopt;
        }
        return request;
    }

    void authorize_page(const httplib::Request& req, httplib::Response& res) {
        const auto request = servable_request(req, res);
        if (!request) return;
        send_page(res, 200, "Sign in to Vaelmoor", sign_in_form(*request, "", ""));
    }

    void authorize_submit(const httplib::Request& req, httplib::Response& res) {
        // The hidden fields come back from the browser and could have changed since the form was
        // shown, so the request is validated in full again.
        const auto request = servable_request(req, res);
        if (!request) return;
        const std::string email = form_param(req, "email");
        if (const auto held = held_sign_in(email, res)) {
            // The refusal shows the form again with the request's parameters, so the user can try
            // later without starting over in the launcher.
            send_page(res, 429, "Sign in to Vaelmoor", sign_in_form(*request, email, *held));
            return;
        }
        const auto account = check_credentials(email, form_param(req, "password"));
        if (!account) {
            send_page(res, 401, "Sign in to Vaelmoor", sign_in_form(*request, email, "Invalid e-mail or password."));
            return;
        }
        const auto code = random_token();
        // The code is tied to this address and challenge; token() later demands the same address
        // and a verifier that hashes to the challenge.
        const CodeGrant grant{request->redirect_uri, request->code_challenge};
        if (!code || !store_.remember(SecretKind::code, token_digest(*code), account->id,
                                      Clock::now() + options_.lifetimes.code, &grant)) {
            // The redirect address has been validated by now, so the client can be told of the
            // failure directly.
            res.set_redirect(request->redirect_with("error", "server_error"));
            return;
        }
        res.set_redirect(request->redirect_with("code", *code));
    }

    void token_error(httplib::Response& res, int status, std::string_view error, std::string_view description) {
        send_json(res, status, json{{"error", error}, {"error_description", description}});
    }

    void token(const httplib::Request& req, httplib::Response& res) {
        // The client id is public and proves nothing by itself; the proof lies in the code with
        // its verifier, or in the refresh token.
        if (form_param(req, "client_id") != launcher_client_id) {
            token_error(res, 401, "invalid_client", "Unknown client_id.");
            return;
        }
        const std::string grant_type = form_param(req, "grant_type");
        // This stays empty on any failed check of a grant, so an unknown, expired, used or
        // mismatched one gives the same "invalid_grant" below.
        std::optional<std::int64_t> account_id;
        if (grant_type == "authorization_code") {
            const std::string code = form_param(req, "code");
            const std::string verifier = form_param(req, "code_verifier");
            // A malformed request is refused before use_up() is reached, so it does not cost the
            // client its code.
            if (code.empty() || !valid_code_verifier(verifier)) {
                token_error(res, 400, "invalid_request", "code and a valid code_verifier are required.");
                return;
            }
            // The code is used up whether or not the rest checks out: a
            // code that met a wrong verifier is not tried again.
            CodeGrant grant;
            account_id = store_.use_up(SecretKind::code, token_digest(code), &grant);
            // The grant is filled only when use_up() found the code, so the account is tested
            // first. The challenge is computed anew from the verifier and compared in constant
            // time, so that the duration does not tell how many characters matched.
            if (account_id && (grant.redirect_uri != form_param(req, "redirect_uri") ||
                               !constant_time_equal(pkce_challenge(verifier), grant.code_challenge)))
                account_id.reset();
        } else if (grant_type == "refresh_token") {
            const std::string refresh = form_param(req, "refresh_token");
            if (refresh.empty()) {
                token_error(res, 400, "invalid_request", "refresh_token is required.");
                return;
            }
            // A refresh token works once: send_tokens() issues a new one with every success, and
            // the client must keep that one. Sending the old one again ends in "invalid_grant".
            account_id = store_.use_up(SecretKind::refresh, token_digest(refresh));
        } else {
            token_error(res, 400, "unsupported_grant_type", "Use authorization_code or refresh_token.");
            return;
        }
        const auto account = account_id ? store_.find_by_id(*account_id) : std::nullopt;
        if (!account) {
            token_error(res, 400, "invalid_grant", "The grant is invalid, expired or used.");
            return;
        }
        send_tokens(res, *account);
    }

    void news(httplib::Response& res) {
        // A release may come without news, and that gives the same 404 as having no release.
        if (!release_ || !release_->news) {
            res.status = 404;
            return;
        }
        res.set_content(*release_->news, "text/plain; charset=utf-8");
    }

    void manifest(httplib::Response& res) {
        if (!release_) {
            res.status = 404;
            return;
        }
        // "no-cache" lets a client keep a copy but makes it ask again before using it, so a new
        // release is noticed.
        res.set_header("Cache-Control", "no-cache");
        res.set_content(release_->signed_manifest, "application/json");
    }

    void file(const httplib::Request& req, httplib::Response& res) {
        if (!release_) {
            res.status = 404;
            return;
        }
        // The name is only a key in the release's table, and no path on disk is built from it:
        // "../x" is found only if the table holds that very name.
        const auto it = release_->files.find(req.matches[1].str());
        if (it == release_->files.end()) {
            res.status = 404;
            return;
        }
        // The content outlives the answer through the provider's copy.
        const auto content = it->second;
        // The server asks for the content in pieces: for 100 bytes it may call with offset 0 and
        // length 60, then with offset 60 and length 40.
        res.set_content_provider(content->size(), "application/octet-stream",
                                 [content](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     return sink.write(content->data() + offset, length);
                                 });
    }

    AccountStore& store_;
    const IdTokenSigner& signer_;
    std::optional<ReleaseSite> release_;
    BackendOptions options_;
    // One throttle serves the JSON login and the browser form, so failures at either count against
    // the same address.
    SignInThrottle throttle_;
};

}  // namespace

void install_backend(httplib::Server& server, AccountStore& store, const IdTokenSigner& signer,
                     std::optional<ReleaseSite> release, const BackendOptions& options) {
    // The handlers hold only a plain pointer to the routes, so the logger's copy is what keeps
    // them alive: giving the server another logger would destroy them while the handlers still
    // point there. The store and the signer must outlive the server.
    auto routes = std::make_shared<Routes>(store, signer, std::move(release), options);
    routes->install(server);
    // This limit covers bodies of a stated length; the handler set next turns away the others, so
    // both are needed.
    server.set_payload_max_length(max_body_bytes);
    server.set_pre_routing_handler(refuse_unbounded_bodies);
    // The routes live as long as the server's logger holds them.
    server.set_logger([routes](const httplib::Request& req, const httplib::Response& res) {
        // The path is logged without its query, so the state and the challenge of an authorization
        // request stay out of the log.
        log_line(loggable(req.method) + " " + loggable(req.path) + " " + std::to_string(res.status));
    });
}

std::expected<void, std::string> seed_dev_account(AccountStore& store) {
    // An existing account is left as it is, so this can run at every start.
    if (store.email_taken(seeded_email)) return {};
    const auto hash = hash_password(seeded_password);
    if (!hash) return std::unexpected(hash.error());
    auto id = store.create_account(seeded_email, seeded_username, *hash);
    if (!id) return std::unexpected(id.error());
    return {};
}

}  // namespace vaelmoor::devserver
