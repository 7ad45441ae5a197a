#include "connection/ap_state.h"

#include <utility>

#include "connection/ap_client/ap_client.h"

APState::APState() = default;
APState::~APState() = default;

APState& GetAPState() {
  // Never destroyed: the detached poll thread may still lock and poll it while the process exits.
  static APState* const state = new APState();
  return *state;
}

void APState::SetRecalculation(std::function<void()> recalculate) {
  recalculation = std::move(recalculate);
}
