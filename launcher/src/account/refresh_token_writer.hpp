#pragma once

#include <memory>
#include <string>

namespace vaelmoor {

namespace detail {
struct RefreshTokenWriterState;
}

// The frame's saves and clears of the stored refresh token, off the GUI
// thread: the credential store's calls block. They run one after another on
// a job of their own, in the order they were asked for, so that a save never
// lands after the clear that followed it.
class RefreshTokenWriter {
public:
    RefreshTokenWriter();
    // Waits for what was asked for already: a token saved just before the
    // window closed is still kept.
    ~RefreshTokenWriter();
    RefreshTokenWriter(const RefreshTokenWriter&) = delete;
    RefreshTokenWriter& operator=(const RefreshTokenWriter&) = delete;

    void save(std::string token, std::string service);
    void clear(std::string service);
    // Blocks until everything asked for so far has run.
    void wait_until_done();

private:
    std::shared_ptr<detail::RefreshTokenWriterState> state_;
};

}  // namespace vaelmoor
