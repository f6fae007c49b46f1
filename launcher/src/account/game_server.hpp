#pragma once

#include <cstdint>

namespace vaelmoor {

// The game server the player picked; the client is started with its address.
enum class GameServer : std::uint8_t { global = 0, test = 1 };

}  // namespace vaelmoor
