#include "ui/settings_dialog.h"

namespace orb {

void SettingsDialog() {}

}  // namespace orb
