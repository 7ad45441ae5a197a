#pragma once

#include <cstdint>

// One entry of a ReceivedItems packet.
struct NetworkItem {
  int64_t item = 0;
  int64_t location = 0;  // may be negative: -1 cheat or admin send, -2 starting inventory
  int player = 0;        // slot whose world held the item; 0 is the server
  int flags = 0;
  int64_t index = 0;  // position in the slot's item list
};
