#pragma once

// The File menu's Connect and Settings commands: each shows its dialog modally and, after OK,
// applies the dialog's values. Cancel or the close box changes nothing. User-interface thread.

class TrackerFrame;

// Keeps the typed connection as the one the dialog opens with next and saves it, then connects
// once the passwords are stored; returns as soon as the save has started. A newer Connect
// confirmed while the store is still busy replaces an older one that has not started yet. The
// connection enters the history only once the server has accepted its slot
// (RecordConnectionOnceAccepted), so an address that never worked is not offered again.
void RunConnectCommand(TrackerFrame& frame);

// After every redraw: once the server has accepted the slot of the last Connect command, records
// its details at the head of the history and saves the configuration. Does nothing otherwise.
void RecordConnectionOnceAccepted(TrackerFrame& frame);

// Copies the settings into the configuration, saves it and has every view redrawn from the
// last reachability result (nothing is recomputed).
void RunSettingsCommand(TrackerFrame& frame);
