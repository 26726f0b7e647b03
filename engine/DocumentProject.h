#pragma once

#include "engine/VlProj.h"

#include <memory>
#include <optional>

struct Vars;

// The project as the open document holds it: its layers take the document's sizes, it starts as
// the program's settings ask, and its steps record the current tool and cell.
std::unique_ptr<TVLProject> newDocumentProject(Vars& v);

// Makes the tool and cell that an undo or redo handed back current again.
void applyLayerStep(Vars& v, const std::optional<TLayerStep>& step);
