#pragma once

// The File menu's Connect and Settings commands: each shows its dialog modally and, after OK,
// applies the dialog's values. Cancel or the close box changes nothing. User-interface thread.

class FrameLink;

// Saves the configuration after a change. When config.yaml cannot be written (an unwritable config
// directory, say) the settings stay in memory for this run: the first such failure of a run is
// shown in a box and logged, later ones are not, so the user is told once.
void SaveConfiguration();

// Records the typed connection in the configuration's history and saves it (so a server that
// cannot be reached is remembered all the same), then connects; returns once the server has
// accepted or refused the slot, or the attempt has timed out.
void RunConnectCommand();

// Copies the three settings into the configuration, saves it and has every view redrawn from the
// last reachability result (nothing is recomputed).
void RunSettingsCommand(FrameLink& frame);
