#pragma once

#include <string>

namespace vaelmoor::test {

// A credential-store service name of the running test alone, so tests that
// run side by side never share an entry. The entry is removed when the
// object goes.
class TestCredentialService {
public:
    TestCredentialService();
    ~TestCredentialService();
    TestCredentialService(const TestCredentialService&) = delete;
    TestCredentialService& operator=(const TestCredentialService&) = delete;

    const std::string& name() const { return name_; }

private:
    std::string name_;
};

}  // namespace vaelmoor::test
