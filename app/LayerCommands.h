#pragma once

#include <string>

// The layer commands of the Layer List window and the Layer menu. Each reports refusals on the
// status line and asks for the deferred layer-list redraw.

inline constexpr const char* maxLayersText = "You have reached the maximum amount of layers!";
inline constexpr const char* mergeIconsText = "You can not merge Icons in this mode!";
inline constexpr const char* onlyVisibleLayersApplyText =
    "You can only apply this to visible layers!";

// One engine change of the layer stack each, shown at once.
void moveLayerUpCommand();
void moveLayerDownCommand();
void showLayerCommand();
void hideLayerCommand();
// Deletes the current layer after asking.
void deleteLayerCommand();

// After a change of the layer stack: the views show the current layer, the list is redrawn.
void showLayerChange();
// A new layer named `name` (made unique) above the current one; a floating selection is
// dropped first. False at the layer limit.
bool addLayerCommand(const std::string& name);
// Draws every visible layer into the current one as one undoable step, then hides the others.
void mergeVisibleLayers();
// A copy of the current layer above it, under a unique name; nothing at the layer limit.
void duplicateLayer();
