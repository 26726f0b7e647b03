#pragma once

#include "crashreport/toolkit/forms/NVAssistant.h"

#include <string>

// The screenshot page's handler: shows the exception's screenshot, opens it in the user's
// image editor on a click (one editor at a time), takes the edited picture back when the file
// changes, and at the page's end removes the file and sets whether the screenshot is attached.
// Does nothing without an exception.
void HandleScreenshotForm(NVForm& form, int action, NVItem* item, AssistantException* exception);

// "screenShot.bmp" in the reporter's temporary folder; empty when there is none.
std::string ScreenshotEditFile();
