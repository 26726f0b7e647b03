#pragma once

#include "engine/Types.h"

#include <optional>
#include <string>
#include <vector>

// The modal message box: what it shows and the button that closed it.
enum class MessageKind { Warning, Error, Information, Confirmation };
enum class ModalResult { None, Ok, Cancel, Yes, No };

// The questions and choices the engine puts to the user in the middle of its flows, kept apart
// from the view updates of `EngineView`: each call waits for the answer. The application
// implements every one; tests start from `NullEnginePrompts`. Calls come on the GUI thread only.
class EnginePrompts {
public:
    virtual ~EnginePrompts() = default;
    // The modal message box with the given buttons; the answer of a closed box is None.
    virtual ModalResult askMessage(const std::string& text, MessageKind kind,
                                   std::vector<ModalResult> buttons) = 0;
    // The colour dialog, starting at `initial`; nothing when it was cancelled.
    virtual std::optional<TColor> chooseColor(TColor initial) = 0;
    // The "Save As..." menu command (its dialog may be cancelled).
    virtual void runSaveAsCommand() = 0;
};
