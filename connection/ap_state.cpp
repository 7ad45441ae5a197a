#include "connection/ap_state.h"

#include <utility>

#include "connection/ap_client/ap_client.h"

APState::APState() = default;
APState::~APState() = default;

APState& GetAPState() {
  // Never destroyed: the detached network thread may still use it while the process exits.
  static APState* const state = new APState();
  return *state;
}
