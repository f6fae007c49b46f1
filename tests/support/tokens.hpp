#pragma once

#include <string>
#include <string_view>

namespace vaelmoor::test {

// A JSON Web Token with the given claims text as its payload, base64url
// without padding unless asked; header and signature are placeholders.
std::string make_jwt(std::string_view claims, bool padded = false);

}  // namespace vaelmoor::test
