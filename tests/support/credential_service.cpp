/*
 * Builds a name from the running test, a random number drawn once per process and a counter, and
 * removes the entry under that name at destruction.
 */
#include "support/credential_service.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "account/refresh_token_store.hpp"

namespace vaelmoor::test {

TestCredentialService::TestCredentialService() {
    // Tells apart several objects made within one test, whose names are otherwise the same.
    static std::atomic<int> counter{0};
    // Apart from other test processes that run at the same time.
    static const unsigned run = std::random_device{}();
    // Null when no test is running; the name then uses "none" twice.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    name_ = "vaelmoor-test." + std::string(info ? info->test_suite_name() : "none") + "." +
            std::string(info ? info->name() : "none") + "." + std::to_string(run) + "." + std::to_string(counter++);
}

TestCredentialService::~TestCredentialService() {
    if (auto entry = open_refresh_token_entry(name_)) (void)entry->remove();
}

}  // namespace vaelmoor::test
