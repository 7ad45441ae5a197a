#pragma once

// Room passwords in the desktop's Secret Service (gnome-keyring, KWallet and the like), reached
// through libsecret. One secret per server and player: its service name is
// "Vantrel/<server>/<player>" and its user name the player; the secret is the password as UTF-8.
//
// Every call is bounded in time: a Secret Service that does not answer (hung, or waiting on an
// unlock prompt nobody answers) is given up on after GetSecretStoreTimeout(), and from then on
// this run treats the store as absent instead of waiting again. Without a reachable service the
// calls do nothing and report nothing: passwords are simply not kept. Callable from any thread,
// though the tracker uses them on the user-interface thread only.

#include <chrono>
#include <optional>
#include <string>

// The stored password for this server and player, if the store holds one.
std::optional<std::string> GetStoredPassword(const std::string& server, const std::string& player);

// Stores the password for this server and player, replacing an older one; an empty password
// deletes the stored secret instead.
void StorePassword(const std::string& server, const std::string& player,
                   const std::string& password);

// The service name under which the password of this server and player is kept.
std::string PasswordServiceName(const std::string& server, const std::string& player);

// How long one call may wait for the Secret Service (10 s unless changed; tests shorten it).
std::chrono::milliseconds GetSecretStoreTimeout();
void SetSecretStoreTimeout(std::chrono::milliseconds timeout);
