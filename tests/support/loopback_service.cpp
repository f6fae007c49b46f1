/*
 * Sends GET, POST, PUT and DELETE on any path through one function, which copies the request,
 * records it and turns the handler's reply into the response. The test reads the records through
 * requests(), under the mutex the server threads also take, and can hand each to expect_request()
 * for checking.
 */
#include "support/loopback_service.hpp"

#include <gtest/gtest.h>

#include "core/ascii.hpp"

namespace vaelmoor::test {

std::vector<std::string> ReceivedRequest::header_values(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers)
        if (ascii_iequals(key, name)) values.push_back(value);
    return values;
}

std::string ReceivedRequest::header(std::string_view name) const {
    const auto values = header_values(name);
    if (values.empty()) return "";
    return values.size() == 1 ? values.front() : "<repeated>";
}

LoopbackService::LoopbackService(Handler handler) : handler_(std::move(handler)) {
    const auto serve = [this](const httplib::Request& request, httplib::Response& response) {
        ReceivedRequest received{request.method, request.target, {}, request.body};
        for (const auto& [key, value] : request.headers) received.headers.emplace_back(key, value);
        {
            // The lock ends before the handler runs, so a handler may call requests() without
            // deadlock. Handlers can therefore overlap, and must guard any state of their own.
            std::lock_guard lock(mutex_);
            requests_.push_back(received);
        }
        const Reply reply = handler_(received);
        response.status = reply.status;
        response.set_content(reply.body, reply.content_type);
    };
    auto& routes = server_.routes();
    routes.Get(".*", serve);
    routes.Post(".*", serve);
    routes.Put(".*", serve);
    routes.Delete(".*", serve);
    // The routes must be in place by now, as requests can arrive from here on.
    server_.start();
}

LoopbackService::~LoopbackService() { server_.stop(); }

std::vector<ReceivedRequest> LoopbackService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void expect_request(const ReceivedRequest& request, const ExpectedRequest& expected) {
    // Adds the method and path to every failure message below, which tells the requests apart when
    // a test checks several.
    SCOPED_TRACE(request.method + " " + request.path);
    EXPECT_EQ(request.method, expected.method);
    EXPECT_EQ(request.path, expected.path);
    // A header sent twice reads as "<repeated>" and so fails here too.
    EXPECT_EQ(request.header("User-Agent"), "OVYXLauncher/0.2.0");
    if (!expected.content_type.empty()) {
        EXPECT_EQ(request.header("Content-Type"), expected.content_type);
    }
    if (!expected.body.empty()) {
        EXPECT_EQ(request.body, expected.body);
    }
    // Checked even when no token is expected, so a stray token is caught: "t1" requires "Bearer
    // t1", while no token requires an empty result from header().
    EXPECT_EQ(request.header("Authorization"), expected.bearer_token.empty() ? "" : "Bearer " + expected.bearer_token);
}

std::string unreachable_loopback_url() { return "http://127.0.0.1:" + std::to_string(closed_loopback_port()); }

}  // namespace vaelmoor::test
