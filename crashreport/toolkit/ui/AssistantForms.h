#pragma once

#include "crashreport/toolkit/forms/AssistantValues.h"
#include "crashreport/toolkit/forms/NVAssistant.h"

#include <QtGlobal>
#include <memory>
#include <string>
#include <vector>

class QWidget;

// The form stream of the program's resource of that name; empty when there is none.
std::string AssistantFormStream(const std::string& resourceName);

// An assistant of the program's pages; a damaged page stream is reported in a message box
// titled "qelExcept" over the parent.
std::unique_ptr<NVAssistant> CreateAssistantFromResources(const std::string& title,
                                                          const std::vector<std::string>& forms,
                                                          AssistantException* exception,
                                                          QWidget* parent);

// Builds the requested assistant of the program's pages, fills them with the request's values
// and shows them over the owner (or the X11 window foreignOwner of another process).
AssistantAnswer RunAssistantHere(const AssistantRequest& request, AssistantException* exception,
                                 QWidget* owner, quintptr foreignOwner = 0);
