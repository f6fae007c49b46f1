#include "support/tokens.hpp"

#include "core/base64.hpp"

namespace vaelmoor::test {

std::string make_jwt(std::string_view claims, bool padded) {
    return "eyJhbGciOiJSUzI1NiJ9." +
           base64_encode(claims, Base64Alphabet::url_safe, padded ? Base64Padding::required : Base64Padding::none) +
           ".c2lnbmF0dXJl";
}

}  // namespace vaelmoor::test
