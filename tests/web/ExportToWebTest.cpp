#include "web/ExportToWeb.h"

#include "PythonScript.h"
#include "StandInService.h"
#include "engine/DocumentProject.h"
#include "engine/VlProj.h"

#include <QDir>
#include <QProcess>

namespace {

// A sheet whose every pixel says where it lies.
Bitmap32 positionPattern(int w, int h) {
    Bitmap32 b(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Each pixel is opaque, with red x, green y and blue x ^ y; for example (3, 5) gives
            // 0xFF030506. Coordinates below 256 fit in one byte each.
            b.setPixel(x, y, 0xFF000000u | TColor32(x) << 16 | TColor32(y) << 8 | TColor32(x ^ y));
        }
    }
    return b;
}

bool pngcheckPasses(const QString& path) {
    QProcess p;
    p.start("pngcheck", {"-q", path});
    // Passes only on a normal exit with code 0 within 30 seconds; if pngcheck cannot be started,
    // waitForFinished returns false and the check fails.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class ExportToWebTest : public WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        ASSERT_TRUE(received.isValid() && temporary.isValid());
        // The old value is kept so that TearDown can restore it for later tests.
        oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temporary.path().toLocal8Bit());
        service.set("save_to", received.path().toStdString());
        setUploadPageOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        Vars& v = vars();
        v.services.appSettings.createSampleLayers = false;
        v.doc.imageSize = {256, 256};
        v.doc.tileSize = {32, 32};
        // This work time reappears as id=77 in the upload query.
        v.doc.workTime = 77;
        v.doc.project = newDocumentProject(v);
        v.doc.project->setCurrentLayerName("Hero layer");
        v.doc.project->currentLayer().image = positionPattern(256, 256);
        // The composed picture is built after the layer gets its pattern, so it contains it.
        v.caches.composedImage = composedSheetPicture(v.doc);
        v.doc.currentImage = v.doc.project->currentLayer().image;
    }
    void TearDown() override {
        // The opener captures this fixture, so it is cleared before the fixture is destroyed.
        setUploadPageOpener(nullptr);
        qputenv("TMPDIR", oldTemp);
        WebFixture::TearDown();
    }

    std::string page(int n) const {
        return service.base() + "/software/tm/uploads/?id=" + std::to_string(n);
    }
    bool temporaryFolderEmpty() const {
        // Hidden is included so that leftover dot-files also count as not empty.
        return QDir(temporary.path())
            .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir received;
    QTemporaryDir temporary;
    QByteArray oldTemp;
    std::vector<std::string> opened;
};

TEST_F(ExportToWebTest, ImageFormSendsMaskedIconAndOpensThePage) {
    Vars& v = vars();
    v.doc.currentIcon = Bitmap32(32, 32, 0xFFFF0000);
    v.doc.currentIcon.setPixel(10, 10, 0x00FFFFFF); // transparent white becomes opaque white
    ASSERT_TRUE(uploadImageToWeb(vars().doc, vars().caches, vars().services));

    // The page id comes from the service's upload reply; replies that are not a usable id fail, as
    // the refusal test shows.
    EXPECT_EQ(opened, std::vector<std::string>{page(12345)});
    EXPECT_EQ(log(), (std::vector<std::string>{"Upload complete! Opening url...", page(12345)}));
    const auto posts = service.requestsTo("uploads/upload.php");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0]["accepted"].toBool()) << posts[0]["problems"].toString().toStdString();
    EXPECT_EQ(posts[0]["query"].toString().toStdString(), "id=77&md5=" + programMd5());
    // The parts must arrive in exactly this order.
    EXPECT_EQ(partNames(posts[0]), (std::vector<std::string>{"image1", "image2", "image3", "time",
                                                             "hash", "layername"}));
    EXPECT_EQ(part(posts[0], "image2")["filename"].toString(), "~icon.png");
    EXPECT_EQ(part(posts[0], "image3")["filename"].toString(), "~layer.png");
    EXPECT_EQ(part(posts[0], "layername")["value"].toString(), "Hero layer");
    // The token was fetched for this request, after the pictures were written.
    const auto times = service.requestsTo("api/time.php");
    ASSERT_EQ(times.size(), 1u);
    // Only one token is fetched, and it is the one the post carries.
    EXPECT_EQ(part(posts[0], "time")["value"], times[0]["token"]);

    for (const char* name : {"~all.png", "~icon.png", "~layer.png"}) {
        EXPECT_TRUE(pngcheckPasses(received.filePath(name))) << name;
    }
    const ScriptRun check = runPythonScript("check_uploads.py", {"image", received.path()});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    // Even a successful upload leaves no temporary pictures behind.
    EXPECT_TRUE(temporaryFolderEmpty());
}

TEST_F(ExportToWebTest, TileFormShowsThePreviewGridTiles) {
    Vars& v = vars();
    // The upload must still be accepted with this grid entry in place.
    v.doc.tilePreviewGrid[6][6] = {50, 50}; // a grid entry from a damaged project
    ASSERT_TRUE(uploadTileToWeb(vars().doc, vars().caches, vars().services));
    const auto posts = service.requestsTo("uploads/upload.php");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0]["accepted"].toBool());
    EXPECT_EQ(part(posts[0], "tile1")["filename"].toString(), "~tile.png");
    EXPECT_EQ(part(posts[0], "tile2")["filename"].toString(), "~all.png");
    const ScriptRun check = runPythonScript("check_uploads.py", {"tile", received.path()});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
}

TEST_F(ExportToWebTest, CustomFormCarriesFramesAndCellCounts) {
    Vars& v = vars();
    v.doc.lastCell = {7, 3};
    v.doc.animationList = {"#0.0@100", "#1.0@50", "odd, entry"};
    ASSERT_TRUE(uploadCustomToWeb(vars().doc, vars().caches, vars().services));
    const auto posts = service.requestsTo("uploads/upload.php");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0]["accepted"].toBool()) << posts[0]["problems"].toString().toStdString();
    // Frames are joined with commas, and the entry that contains a comma is wrapped in double
    // quotes.
    EXPECT_EQ(part(posts[0], "frames")["value"].toString(), "#0.0@100,#1.0@50,\"odd, entry\"");
    // Counts are one more than the last cell's indexes: 7 + 1 = 8 and 3 + 1 = 4.
    EXPECT_EQ(part(posts[0], "subImgCountX")["value"].toString(), "8");
    EXPECT_EQ(part(posts[0], "subImgCountY")["value"].toString(), "4");
}

TEST_F(ExportToWebTest, RefusedOrFailedUploadsLogAndCleanUp) {
    const std::string failed = "Failed to open url.. (please use latest version)";
    const std::string error = "Error while uploading to web!";
    struct Case {
        std::string reply;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"0", {failed}},
        {"", {failed}},
        {"abc", {failed}},
        {"500", {error, failed}},
    };
    for (const Case& c : cases) {
        // Each case compares only the lines it logged itself.
        const std::size_t before = log().size();
        service.set("upload_reply", c.reply);
        EXPECT_FALSE(uploadCustomToWeb(vars().doc, vars().caches, vars().services)) << c.reply;
        EXPECT_EQ(logSince(before), c.log) << c.reply;
        // Every failed attempt must also remove its temporary pictures.
        EXPECT_TRUE(temporaryFolderEmpty()) << c.reply;
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(ExportToWebTest, UnreachableServiceFailsBeforeThePost) {
    // Nothing listens on port 1 here, so the connection fails; the log and clean-up are the same
    // as for a refused upload.
    vars().services.service.host = "127.0.0.1:1";
    EXPECT_FALSE(uploadTileToWeb(vars().doc, vars().caches, vars().services));
    EXPECT_EQ(log(),
              (std::vector<std::string>{"Error while uploading to web!",
                                        "Failed to open url.. (please use latest version)"}));
    EXPECT_TRUE(temporaryFolderEmpty());
}
