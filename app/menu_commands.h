#pragma once

// The File menu's Connect and Settings commands: each shows its dialog modally and, after OK,
// applies the dialog's values. Cancel or the close box changes nothing. User-interface thread.

class FrameLink;

// Records the typed connection in the configuration's history and saves it (so a server that
// cannot be reached is remembered all the same), then connects; returns once the server has
// accepted or refused the slot, or the attempt has timed out.
void RunConnectCommand();

// Copies the three settings into the configuration, saves it and has every view redrawn from the
// last reachability result (nothing is recomputed).
void RunSettingsCommand(FrameLink& frame);
