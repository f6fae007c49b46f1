// Stands in for the desktop's browser opener: follows the address it is
// given, and every redirect after it, the way a browser tab would, and
// records the last page in $VAELMOOR_BROWSER_LOG as three lines: status,
// content type, body. With $VAELMOOR_BROWSER_IDLE set it opens nothing,
// like a player who never signs in. With $VAELMOOR_BROWSER_EMAIL and
// $VAELMOOR_BROWSER_PASSWORD set it fills the first sign-in form it meets
// (a POST form with hidden fields, as the development backend serves it)
// and submits it once, like a player typing into the tab.
//
// It speaks HTTP/1.1 over a plain socket so that addresses and Location
// values go out byte for byte as a browser sends them (only http to
// 127.0.0.1 is needed).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "net/http_client.hpp"

namespace {

struct Page {
    int status = 0;
    std::string content_type;
    std::string location;
    std::string body;
};

std::string header_value(const std::string& head, const std::string& name) {
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        const std::size_t colon = head.find(':', at);
        const std::size_t end = head.find("\r\n", at);
        if (colon == std::string::npos || colon > end) continue;
        std::string key = head.substr(at, colon - at);
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key != name) continue;
        std::size_t value = colon + 1;
        while (value < end && head[value] == ' ') ++value;
        return head.substr(value, end - value);
    }
    return {};
}

// "http://127.0.0.1:<port><target>" fetched with one request; a POST sends
// `form` as its form-encoded body.
std::optional<Page> fetch(const std::string& url, const std::string* form = nullptr) {
    const std::string prefix = "http://127.0.0.1:";
    if (url.rfind(prefix, 0) != 0) return std::nullopt;
    const std::size_t slash = url.find('/', prefix.size());
    const int port = std::atoi(url.substr(prefix.size(), slash - prefix.size()).c_str());
    const std::string target = slash == std::string::npos ? "/" : url.substr(slash);

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::string request = std::string(form ? "POST " : "GET ") + target +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nAccept: text/html\r\nConnection: close\r\n";
    if (form)
        request +=
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(form->size()) +
            "\r\n";
    request += "\r\n";
    if (form) request += *form;
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return std::nullopt;
    }
    std::string answer;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) answer.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);

    const std::size_t head_end = answer.find("\r\n\r\n");
    if (head_end == std::string::npos || answer.size() < 12) return std::nullopt;
    const std::string head = answer.substr(0, head_end + 2);
    Page page;
    page.status = std::atoi(answer.substr(9, 3).c_str());
    page.content_type = header_value(head, "content-type");
    page.location = header_value(head, "location");
    page.body = answer.substr(head_end + 4);
    return page;
}

std::string html_unescape(std::string text) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities)
        for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
            text.replace(at, std::strlen(entity), plain);
    return text;
}

// The value of attribute `name` in one tag, quoted with ' or ".
std::string attribute(const std::string& tag, const std::string& name) {
    const std::size_t at = tag.find(name + "=");
    if (at == std::string::npos || at + name.size() + 1 >= tag.size()) return {};
    const char quote = tag[at + name.size() + 1];
    const std::size_t start = at + name.size() + 2;
    const std::size_t end = tag.find(quote, start);
    return end == std::string::npos ? std::string() : html_unescape(tag.substr(start, end - start));
}

// The URL and body that submitting the page's POST form with the player's
// e-mail and password sends; none when the page has no such form.
std::optional<std::pair<std::string, std::string>> filled_form(const std::string& page_url, const std::string& body,
                                                               const std::string& email, const std::string& password) {
    const std::size_t form = body.find("<form method='post'");
    if (form == std::string::npos) return std::nullopt;
    const std::string action = attribute(body.substr(form, body.find('>', form) - form), "action");
    vaelmoor::FormFields fields;
    const std::size_t form_end = body.find("</form>", form);
    for (std::size_t at = body.find("<input", form); at != std::string::npos && at < form_end;
         at = body.find("<input", at + 1)) {
        const std::string tag = body.substr(at, body.find('>', at) - at);
        const std::string name = attribute(tag, "name");
        if (attribute(tag, "type") != "hidden" || name.empty()) continue;
        fields.emplace_back(name, attribute(tag, "value"));
    }
    fields.emplace_back("email", email);
    fields.emplace_back("password", password);
    const std::size_t path = page_url.find('/', std::strlen("http://"));
    return std::pair{page_url.substr(0, path) + action, vaelmoor::form_urlencode(fields)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    if (std::getenv("VAELMOOR_BROWSER_IDLE")) return 0;
    std::string url = argv[1];
    const char* email = std::getenv("VAELMOOR_BROWSER_EMAIL");
    const char* password = std::getenv("VAELMOOR_BROWSER_PASSWORD");
    std::optional<Page> page;
    std::optional<std::string> form_body;
    bool submitted = false;
    for (int hop = 0; hop < 8; ++hop) {
        page = fetch(url, form_body ? &*form_body : nullptr);
        form_body.reset();
        if (!page) return 4;
        if (page->status / 100 == 3 && !page->location.empty()) {
            url = page->location;
            continue;
        }
        if (submitted || !email || !password) break;
        const auto filled = filled_form(url, page->body, email, password);
        if (!filled) break;
        submitted = true;
        url = filled->first;
        form_body = filled->second;
    }
    if (const char* log = std::getenv("VAELMOOR_BROWSER_LOG")) {
        const std::string path = log;
        {
            std::ofstream out(path + ".tmp", std::ios::binary);
            out << page->status << '\n' << page->content_type << '\n' << page->body;
        }
        std::rename((path + ".tmp").c_str(), path.c_str());
    }
    return 0;
}
