/*
 * Runs the real sh through run_hidden_and_wait and checks the exit code, the arguments as the
 * child received them and the separation from this process's streams. The child reports through
 * files in a temporary folder, since its output is not passed on.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/stderr_capture.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

// Puts `data` on this process's standard input while the object lives, so
// that a child that inherited it would read it.
class StdinFeed {
public:
    // The data is written before anyone reads, so it has to fit the pipe's buffer or the write
    // would block. With the write end closed, a reader gets end of file after the data.
    explicit StdinFeed(const std::string& data) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        (void)!::write(fds[1], data.data(), data.size());
        ::close(fds[1]);
        // The copy has to be taken before dup2 replaces standard input, as the destructor restores
        // from it.
        saved_ = ::dup(STDIN_FILENO);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
    }
    ~StdinFeed() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }
    StdinFeed(const StdinFeed&) = delete;
    StdinFeed& operator=(const StdinFeed&) = delete;

private:
    int saved_ = -1;
};

TEST(RunHiddenAndWait, FindsABareNameGivesItsExitCodeAndKeepsItAwayFromOurStreams) {
    test::TempDir dir;
    const auto seen = dir / "stdin";
    StdinFeed feed("not for the child\n");
    test::StderrCapture capture;
    // After the script, "sh" becomes $0 and the path $1. An inherited input would put the fed text
    // into that file.
    const auto code = platform::run_hidden_and_wait(
        "sh", {"-c", "cat > \"$1\"; echo out; echo err >&2; exit 3", "sh", seen.string()});
    ASSERT_TRUE(code) << code.error();
    EXPECT_EQ(*code, 3);
    EXPECT_EQ(test::read_file(seen), "");
    EXPECT_EQ(capture.text(), "");
}

TEST(RunHiddenAndWait, PassesEachArgumentAsItStands) {
    test::TempDir dir;
    const auto seen = dir / "args";
    const std::vector<std::string> args{"two words", "", "it's", "\"quoted\"", "back\\slash\\", "/f"};
    // Here the path takes the place of $0, so "$@" holds just the arguments under test. printf
    // repeats its format for each one, and the empty argument shows as two bars in a row.
    std::vector<std::string> command{"-c", "printf '%s|' \"$@\" > \"$0\"", seen.string()};
    command.insert(command.end(), args.begin(), args.end());
    const auto code = platform::run_hidden_and_wait("sh", command);
    ASSERT_TRUE(code) << code.error();
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(test::read_file(seen), "two words||it's|\"quoted\"|back\\slash\\|/f|");
}

TEST(RunHiddenAndWait, AProgramNotOnThePathIsAnError) {
    const auto code = platform::run_hidden_and_wait("vaelmoor-no-such-program", {});
    EXPECT_FALSE(code);
}

}  // namespace
}  // namespace vaelmoor
