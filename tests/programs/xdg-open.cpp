// Stands in for the desktop's browser opener: follows the address it is
// given, and every redirect after it, the way a browser tab would, and
// records the last page in $VAELMOOR_BROWSER_LOG as three lines: status,
// content type, body. With $VAELMOOR_BROWSER_IDLE set it opens nothing,
// like a player who never signs in.
//
// It speaks HTTP/1.1 over a plain socket so that addresses and Location
// values go out byte for byte as a browser sends them (only http to
// 127.0.0.1 is needed).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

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

// "http://127.0.0.1:<port><target>" fetched with one request.
std::optional<Page> get(const std::string& url) {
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
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nAccept: text/html\r\nConnection: close\r\n\r\n";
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    if (std::getenv("VAELMOOR_BROWSER_IDLE")) return 0;
    std::string url = argv[1];
    std::optional<Page> page;
    for (int hop = 0; hop < 5; ++hop) {
        page = get(url);
        if (!page) return 4;
        if (page->status / 100 != 3 || page->location.empty()) break;
        url = page->location;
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
