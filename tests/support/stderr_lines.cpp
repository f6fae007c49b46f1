#include "support/stderr_capture.hpp"

namespace vaelmoor::test {

std::vector<std::string> StderrCapture::lines() const {
    std::vector<std::string> result;
    const std::string all = text();
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        result.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

}  // namespace vaelmoor::test
