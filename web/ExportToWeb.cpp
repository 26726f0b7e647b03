#include "web/ExportToWeb.h"

#include "engine/DelimitedText.h"
#include "engine/Gr32Png2.h"
#include "engine/IconMask.h"
#include "engine/ShellRoutines.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"
#include "web/HttpClient.h"
#include "web/WebAction.h"
#include "web/WebProtocol.h"

#include <QTemporaryDir>
#include <utility>
#include <vector>

namespace {

struct UploadForm {
    std::string prefix;
    std::vector<std::pair<std::string, Bitmap32>> files; // file name, picture
    std::vector<std::pair<std::string, std::string>> extraFields;
};

PageOpener& pageOpener() {
    static PageOpener opener = openUrlInBrowser;
    return opener;
}

// Up to the program's digest, which the request adds on its own thread: the first time, the
// digest reads the whole program file.
std::string uploadAddressBeforeDigest(const Vars& v) {
    return serviceUrl(v.services.service, uploadUrl) + "?id=" + std::to_string(v.doc.workTime) +
           "&md5=";
}

std::string currentLayerName() {
    const Vars& v = vars();
    return v.doc.project ? v.doc.project->getLayerName() : std::string();
}

// Writes the pictures into a private folder that is removed on return, and posts the form.
// Throws on any failure, the time request's included.
std::string postUploadForm(const UploadForm& form) {
    const Vars& v = vars();
    QTemporaryDir folder;
    if (!folder.isValid()) {
        throw std::runtime_error("no temporary folder");
    }
    FormData data;
    int number = 1;
    for (const auto& [fileName, picture] : form.files) {
        const std::string path = folder.filePath(QString::fromStdString(fileName)).toStdString();
        saveBitmapPng(picture, path);
        data.addFile(form.prefix + std::to_string(number++), path, "image/png");
    }
    // The requests see only copies: the editor keeps running while they wait.
    const std::string timeAddress = serviceUrl(v.services.service, timeUrl);
    const std::string apiKey = v.services.service.apiKey;
    const std::string layerName = currentLayerName();
    const std::string address = uploadAddressBeforeDigest(v);
    return runWebAction([&, data](HttpClient& client) mutable {
               const std::string token = fetchTimeToken(client, timeAddress);
               data.addField("time", token);
               data.addField("hash", uploadHash(token, apiKey));
               data.addField("layername", layerName);
               for (const auto& [name, value] : form.extraFields) {
                   data.addField(name, value);
               }
               return client.post(address + programMd5(), data);
           })
        .body;
}

bool uploadToWeb(const UploadForm& form) {
    std::string reply;
    try {
        reply = postUploadForm(form);
    } catch (const std::exception&) {
        addLogLine("Error while uploading to web!");
    }
    const std::int64_t n = parseUploadNumber(reply);
    if (n == 0) {
        addLogLine("Failed to open url.. (please use latest version)");
        return false;
    }
    const std::string page =
        serviceUrl(vars().services.service, uploadsUrl) + "?id=" + std::to_string(n);
    addLogLine("Upload complete! Opening url...");
    addLogLine(page);
    pageOpener()(page);
    return true;
}

} // namespace

Bitmap32 composedSheetPicture() {
    const Vars& v = vars();
    Bitmap32 all(v.doc.imageSize.x, v.doc.imageSize.y);
    if (v.doc.project) {
        v.doc.project->drawAllVisibleLayers(all);
    }
    return all;
}

Bitmap32 tilePreviewPicture() {
    const Vars& v = vars();
    const int tileW = v.doc.tileSize.x;
    const int tileH = v.doc.tileSize.y;
    const int columns = std::min(v.doc.tilePreviewMaxIndex.x + 1, tilePreviewColumns);
    const int rows = std::min(v.doc.tilePreviewMaxIndex.y + 1, tilePreviewRows);
    Bitmap32 picture((v.doc.tilePreviewMaxIndex.x + 1) * tileW,
                     (v.doc.tilePreviewMaxIndex.y + 1) * tileH);
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            const TPoint tile = v.doc.tilePreviewGrid[std::size_t(c)][std::size_t(r)];
            const TRect source{tile.x * tileW, tile.y * tileH, (tile.x + 1) * tileW,
                               (tile.y + 1) * tileH};
            // Opaque copy; the draw clips a grid entry that points off the sheet.
            picture.draw(c * tileW, r * tileH, v.caches.composedImage, source, DrawMode::Opaque);
        }
    }
    return picture;
}

Bitmap32 maskedUploadIcon() {
    const Vars& v = vars();
    Bitmap32 icon =
        v.services.appSettings.useLayersForIcon ? v.caches.composedIcon : v.doc.currentIcon;
    for (std::size_t i = 0; i < icon.pixelCount(); ++i) {
        icon.bits()[i] |= 0xFF000000u;
    }
    applyIconMask(icon);
    return icon;
}

bool uploadCustomToWeb() {
    const Vars& v = vars();
    return uploadToWeb({"custom",
                        {{"~all.png", composedSheetPicture()}},
                        {{"frames", commaText(v.doc.animationList)},
                         {"subImgCountX", std::to_string(v.doc.lastCell.x + 1)},
                         {"subImgCountY", std::to_string(v.doc.lastCell.y + 1)}}});
}

bool uploadTileToWeb() {
    return uploadToWeb(
        {"tile", {{"~tile.png", tilePreviewPicture()}, {"~all.png", composedSheetPicture()}}, {}});
}

bool uploadImageToWeb() {
    return uploadToWeb({"image",
                        {{"~all.png", composedSheetPicture()},
                         {"~icon.png", maskedUploadIcon()},
                         {"~layer.png", vars().doc.currentImage}},
                        {}});
}

void setUploadPageOpener(PageOpener opener) {
    pageOpener() = opener ? std::move(opener) : PageOpener(openUrlInBrowser);
}
