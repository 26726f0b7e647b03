/*
 * Builds the pictures of a project and posts them to the upload service as a multipart form, along
 * with a time token, a hash and some fields, then opens the resulting page. The three public
 * upload functions differ only in the UploadForm they fill. uploadToWeb runs postUploadForm, turns
 * its outcome into log lines and calls the replaceable page opener. postUploadForm saves each
 * picture as a PNG in a temporary folder and adds it as a file part. It then hands a copy of the
 * form to runWebAction, whose callback first fetches the time token and then adds the text fields.
 */
#include "web/ExportToWeb.h"

#include "engine/DelimitedText.h"
#include "engine/Gr32Png2.h"
#include "engine/IconMask.h"
#include "engine/ShellRoutines.h"
#include "engine/VlProj.h"
#include "web/HttpClient.h"
#include "web/WebAction.h"
#include "web/WebProtocol.h"

#include <QTemporaryDir>
#include <utility>
#include <vector>

namespace {

// One upload. File parts are named prefix plus a running number from 1, so the image form sends
// "image1", "image2" and "image3" in the order of files. extraFields go out after the time, hash
// and layername fields.
struct UploadForm {
    std::string prefix;
    std::vector<std::pair<std::string, Bitmap32>> files; // file name, picture
    std::vector<std::pair<std::string, std::string>> extraFields;
};

// Function-local static, so the opener exists on first use; setUploadPageOpener writes to this
// same object.
PageOpener& pageOpener() {
    static PageOpener opener = openUrlInBrowser;
    return opener;
}

// Up to the program's digest, which the request adds on its own thread: the first time, the
// digest reads the whole program file.
std::string uploadAddressBeforeDigest(const Document& doc, const ServiceSettings& service) {
    // Example: workTime 1234 gives "<upload address>?id=1234&md5=", and the request appends
    // programMd5() just before posting.
    return serviceUrl(service, uploadUrl) + "?id=" + std::to_string(doc.workTime) + "&md5=";
}

std::string currentLayerName(const Document& doc) {
    return doc.project ? doc.project->getLayerName() : std::string();
}

// Writes the pictures into a private folder that is removed on return, and posts the form.
// Throws on any failure, the time request's included.
std::string postUploadForm(const UploadForm& form, const Document& doc,
                           const ServiceSettings& service) {
    // QTemporaryDir deletes the folder and the PNGs in its destructor. That runs after
    // runWebAction has returned, so the files exist for the whole post.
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
    const std::string timeAddress = serviceUrl(service, timeUrl);
    const std::string apiKey = service.apiKey;
    const std::string layerName = currentLayerName(doc);
    const std::string address = uploadAddressBeforeDigest(doc, service);
    // data is captured by value and the lambda is mutable, so the text fields go into the lambda's
    // own copy after the token arrives. The token must come first because the hash is computed
    // from it.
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

bool uploadToWeb(const UploadForm& form, const Document& doc, ProgramServices& services) {
    LogLines& log = services.logLines;
    std::string reply;
    try {
        // Any exception, from the temporary folder, the saving or the requests, becomes one log
        // line here and leaves reply empty.
        reply = postUploadForm(form, doc, services.service);
    } catch (const std::exception&) {
        log.add("Error while uploading to web!");
    }
    const std::int64_t n = parseUploadNumber(reply);
    // Zero is the only outcome treated as a refused upload; any other number is the id of the
    // page.
    if (n == 0) {
        log.add("Failed to open url.. (please use latest version)");
        return false;
    }
    const std::string page = serviceUrl(services.service, uploadsUrl) + "?id=" + std::to_string(n);
    log.add("Upload complete! Opening url...");
    log.add(page);
    pageOpener()(page);
    return true;
}

} // namespace

Bitmap32 composedSheetPicture(const Document& doc) {
    Bitmap32 all(doc.imageSize.x, doc.imageSize.y);
    // Without a project the picture stays blank at the sheet size.
    if (doc.project) {
        doc.project->drawAllVisibleLayers(all);
    }
    return all;
}

Bitmap32 tilePreviewPicture(const Document& doc, const ViewCaches& caches) {
    const int tileW = doc.tileSize.x;
    const int tileH = doc.tileSize.y;
    // The columns and rows drawn are capped by the preview's limits, while the picture itself is
    // sized from the full max index.
    const int columns = std::min(doc.tilePreviewMaxIndex.x + 1, tilePreviewColumns);
    const int rows = std::min(doc.tilePreviewMaxIndex.y + 1, tilePreviewRows);
    Bitmap32 picture((doc.tilePreviewMaxIndex.x + 1) * tileW,
                     (doc.tilePreviewMaxIndex.y + 1) * tileH);
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            // The grid is indexed column first. Example: with 16x16 tiles, entry (2,1) at c=0, r=3
            // copies the sheet rect (32,16)-(48,32) to (0,48).
            const TPoint tile = doc.tilePreviewGrid[std::size_t(c)][std::size_t(r)];
            const TRect source{tile.x * tileW, tile.y * tileH, (tile.x + 1) * tileW,
                               (tile.y + 1) * tileH};
            // Opaque copy; the draw clips a grid entry that points off the sheet.
            picture.draw(c * tileW, r * tileH, caches.composedImage, source, DrawMode::Opaque);
        }
    }
    return picture;
}

Bitmap32 maskedUploadIcon(const Document& doc, const ViewCaches& caches, bool useLayersForIcon) {
    Bitmap32 icon = useLayersForIcon ? caches.composedIcon : doc.currentIcon;
    for (std::size_t i = 0; i < icon.pixelCount(); ++i) {
        // Setting the top byte of each pixel makes it fully opaque before applyIconMask runs.
        icon.bits()[i] |= 0xFF000000u;
    }
    applyIconMask(icon);
    return icon;
}

bool uploadCustomToWeb(const Document& doc, const ViewCaches&, ProgramServices& services) {
    // Example: lastCell (3,1) sends subImgCountX "4" and subImgCountY "2".
    return uploadToWeb({"custom",
                        {{"~all.png", composedSheetPicture(doc)}},
                        {{"frames", commaText(doc.animationList)},
                         {"subImgCountX", std::to_string(doc.lastCell.x + 1)},
                         {"subImgCountY", std::to_string(doc.lastCell.y + 1)}}},
                       doc, services);
}

bool uploadTileToWeb(const Document& doc, const ViewCaches& caches, ProgramServices& services) {
    return uploadToWeb(
        {"tile",
         {{"~tile.png", tilePreviewPicture(doc, caches)}, {"~all.png", composedSheetPicture(doc)}},
         {}},
        doc, services);
}

bool uploadImageToWeb(const Document& doc, const ViewCaches& caches, ProgramServices& services) {
    const bool useLayersForIcon = services.appSettings.useLayersForIcon;
    return uploadToWeb({"image",
                        {{"~all.png", composedSheetPicture(doc)},
                         {"~icon.png", maskedUploadIcon(doc, caches, useLayersForIcon)},
                         {"~layer.png", doc.currentImage}},
                        {}},
                       doc, services);
}

void setUploadPageOpener(PageOpener opener) {
    // An empty opener restores the browser opener, so pageOpener never holds an empty function.
    pageOpener() = opener ? std::move(opener) : PageOpener(openUrlInBrowser);
}
