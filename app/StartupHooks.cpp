#include "app/StartupHooks.h"

// The Info Window shows pages without sounds of its own.
void silenceBrowserSounds() {}

// The association is made per user by the helper's own command; nothing is extracted.
void extractAssociationHelper(const std::string&) {}

bool projectFilesLinked() {
    return false;
}
