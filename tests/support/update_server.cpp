#include "support/update_server.hpp"

#include <algorithm>
#include <memory>
#include <thread>

namespace vaelmoor::test {

UpdateServer::UpdateServer() {
    // A thread for each of the launcher's parallel downloads and more, so
    // that no kept-alive connection waits for another to close.
    server_.routes().new_task_queue = [] { return new httplib::ThreadPool(32); };
    server_.routes().Get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    server_.start();
}

std::string UpdateServer::base(std::string_view name) const { return server_.base_url() + "/" + std::string(name); }

void UpdateServer::serve(std::string_view base_name, std::string_view path, std::string content, Fault fault) {
    std::lock_guard lock(mutex_);
    auto& entry = entries_["/" + std::string(base_name) + "/" + std::string(path)];
    entry.content = std::move(content);
    entry.fault = fault;
}

int UpdateServer::hits(std::string_view base_name, std::string_view path) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find("/" + std::string(base_name) + "/" + std::string(path));
    return it == entries_.end() ? 0 : it->second.hits;
}

void UpdateServer::forget_requests() {
    std::lock_guard lock(mutex_);
    for (auto& [path, entry] : entries_) entry.hits = 0;
    requested_.clear();
}

std::vector<std::string> UpdateServer::requested_paths() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

std::vector<std::string> UpdateServer::requested_targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
}

void UpdateServer::set_slow_piece_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    slow_piece_delay_ = delay;
}

namespace {

// Serves `content` through a provider that writes it in `pieces` parts and
// waits `delay` before each part after the first; `cut_after` parts end the
// connection early.
void provide(httplib::Response& res, std::shared_ptr<const std::string> content, std::size_t pieces,
             std::chrono::milliseconds delay, std::size_t cut_after) {
    const std::size_t size = content->size();
    const std::size_t piece = std::max<std::size_t>(1, (size + pieces - 1) / pieces);
    res.set_content_provider(size, "application/octet-stream", [=](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset >= piece * cut_after) return false;
        if (offset > 0) std::this_thread::sleep_for(delay);
        const std::size_t n = std::min(piece, size - offset);
        return sink.write(content->data() + offset, n);
    });
}

}  // namespace

void UpdateServer::answer(const httplib::Request& req, httplib::Response& res) {
    Entry entry;
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(mutex_);
        requested_.push_back(req.path);
        targets_.push_back(req.target);
        const auto it = entries_.find(req.path);
        if (it == entries_.end()) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        ++it->second.hits;
        entry = it->second;
        delay = slow_piece_delay_;
    }
    auto content = std::make_shared<const std::string>(std::move(entry.content));
    switch (entry.fault) {
        case Fault::none:
            res.set_content(*content, "application/octet-stream");
            return;
        case Fault::fail_twice:
            if (entry.hits <= 2) {
                res.status = 503;
                res.set_content("busy", "text/plain");
            } else {
                res.set_content(*content, "application/octet-stream");
            }
            return;
        case Fault::always_404:
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        case Fault::wrong_bytes: {
            std::string wrong = content->empty() ? std::string("x") : *content;
            wrong[0] = static_cast<char>(wrong[0] ^ 0x5A);
            res.set_content(wrong, "application/octet-stream");
            return;
        }
        case Fault::chunked:
            res.set_chunked_content_provider(
                "application/octet-stream", [content](size_t offset, httplib::DataSink& sink) {
                    if (offset >= content->size()) {
                        sink.done();
                        return true;
                    }
                    const std::size_t n = std::min<std::size_t>(65536, content->size() - offset);
                    return sink.write(content->data() + offset, n);
                });
            return;
        case Fault::cut_mid_body:
            provide(res, content, 2, std::chrono::milliseconds(0), 1);
            return;
        case Fault::slow_body:
            provide(res, content, 5, delay, 5);
            return;
        case Fault::endless:
            res.set_chunked_content_provider("application/octet-stream", [content](size_t, httplib::DataSink& sink) {
                return sink.write(content->data(), content->size());
            });
            return;
        case Fault::long_length:
            res.set_content_provider(std::size_t{1} << 30, "application/octet-stream",
                                     [content](size_t, size_t, httplib::DataSink& sink) {
                                         return sink.write(content->data(), content->size());
                                     });
            return;
    }
}

}  // namespace vaelmoor::test
