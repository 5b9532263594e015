/*
 * Keeps one process-wide LoaderSettings, made on first use; a reset assigns defaults in place, so
 * references to it stay valid.
 */
#include "game/settings.h"

namespace tazel {

LoaderSettings& loader_settings() {
  static LoaderSettings instance;
  return instance;
}

void reset_loader_settings() { loader_settings() = LoaderSettings{}; }

}  // namespace tazel
