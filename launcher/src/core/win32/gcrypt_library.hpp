#pragma once

// libgcrypt, set up once per process before its first use: no secure-memory
// pool (a launcher holds no long-lived private keys) and its log handler
// silenced, because a windowed program must never write to a standard error
// stream of its own choosing.
#include <gcrypt.h>

namespace vaelmoor {

void ensure_gcrypt_ready();

}  // namespace vaelmoor
