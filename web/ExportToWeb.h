#pragma once

#include "engine/Bitmap32.h"

#include <functional>
#include <string>

// "Export to Web": publishes the open project and opens its page. One form per kind of
// project; each is true when the service accepted the upload and the page was opened. Every
// failure ends in log lines and false; the temporary pictures are always removed.
bool uploadCustomToWeb(); // animations and custom sheets
bool uploadTileToWeb();   // tile sets
bool uploadImageToWeb();  // sprites with icon

// The pictures of the forms, from the program state.
Bitmap32 composedSheetPicture();
// The tile preview as one picture, each cell the sheet tile the preview grid names.
Bitmap32 tilePreviewPicture();
// The icon with the default mask; every other pixel opaque.
Bitmap32 maskedUploadIcon();

// Opens the page of an accepted upload; the browser unless replaced (tests).
using PageOpener = std::function<bool(const std::string& url)>;
void setUploadPageOpener(PageOpener opener);
