/*
 * Fills a WorldDataOrigin from a YAML description, taking a value only where its node has the
 * expected kind, so a caller must treat empty fields as unknown.
 */
#include "game_data/world_origin.h"

#include <exception>

#include "game_data/data_file.h"

WorldDataOrigin ReadWorldDataOrigin(const std::string& path) {
  WorldDataOrigin origin;
  if (path.empty()) return origin;
  // Since origin is declared outside the try, fields filled before an exception are still
  // returned.
  try {
    const YAML::Node description = LoadDataFile(path);
    if (!description.IsMap()) return origin;
    if (const YAML::Node version = description["version"]; version.IsScalar()) {
      origin.version = version.Scalar();
    }
    if (const YAML::Node version = description["archipelago_version"]; version.IsScalar()) {
      origin.archipelago_version = version.Scalar();
    }
    if (const YAML::Node checksums = description["lingo_datapackage_checksums"];
        checksums.IsSequence()) {
      for (const YAML::Node& checksum : checksums) {
        // An empty or non-scalar entry is passed over without losing the others.
        if (checksum.IsScalar() && !checksum.Scalar().empty()) {
          origin.lingo_datapackage_checksums.insert(checksum.Scalar());
        }
      }
    }
  } catch (const std::exception&) {
    // No description, or one that cannot be read: nothing is known of the files' origin.
  }
  return origin;
}
