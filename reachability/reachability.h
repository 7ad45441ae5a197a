#pragma once

// Runs one full reachability computation for the current slot state and options and publishes
// the complete result. Safe to call from any thread.
void RecalculateReachability();

// Whether the last published result marks this server location id reachable; false when it is
// marked unreachable, absent, or nothing has been computed yet.
bool IsLocationReachable(int location_id);
