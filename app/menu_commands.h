#pragma once

// The File menu's Connect and Settings commands: each shows its dialog modally and, after OK,
// applies the dialog's values. Cancel or the close box changes nothing. User-interface thread.

class TrackerFrame;

// Records the typed connection in the configuration's history and saves it (so a server that
// cannot be reached is remembered all the same), then connects once the passwords are stored;
// returns as soon as the save has started. A newer Connect confirmed while the store is still
// busy replaces an older one that has not started yet.
void RunConnectCommand(TrackerFrame& frame);

// Copies the settings into the configuration, saves it and has every view redrawn from the
// last reachability result (nothing is recomputed).
void RunSettingsCommand(TrackerFrame& frame);
