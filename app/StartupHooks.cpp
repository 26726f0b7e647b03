#include "app/StartupHooks.h"

// The Info Window shows pages without sounds of its own.
void silenceBrowserSounds() {}

// The association helper is built and installed beside the program; nothing is extracted.
void extractAssociationHelper(const std::string&) {}
