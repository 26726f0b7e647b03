#pragma once

#include "engine/Bitmap32.h"
#include "engine/Document.h"
#include "engine/ProgramServices.h"
#include "engine/ViewCaches.h"

#include <functional>
#include <string>

// "Export to Web": publishes the open project and opens its page. One form per kind of
// project; each is true when the service accepted the upload and the page was opened. Every
// failure ends in log lines and false; the temporary pictures are always removed.
// animations and custom sheets
bool uploadCustomToWeb(const Document& doc, const ViewCaches& caches, ProgramServices& services);
// tile sets
bool uploadTileToWeb(const Document& doc, const ViewCaches& caches, ProgramServices& services);
// sprites with icon
bool uploadImageToWeb(const Document& doc, const ViewCaches& caches, ProgramServices& services);

// The pictures of the forms.
Bitmap32 composedSheetPicture(const Document& doc);
// The tile preview as one picture, each cell the sheet tile the preview grid names.
Bitmap32 tilePreviewPicture(const Document& doc, const ViewCaches& caches);
// The icon with the default mask; every other pixel opaque.
Bitmap32 maskedUploadIcon(const Document& doc, const ViewCaches& caches, bool useLayersForIcon);

// Opens the page of an accepted upload; the browser unless replaced (tests).
using PageOpener = std::function<bool(const std::string& url)>;
void setUploadPageOpener(PageOpener opener);
