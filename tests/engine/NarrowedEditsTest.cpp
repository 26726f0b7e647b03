// Edits on a large sheet only redo the rectangle they changed. A random session of strokes,
// edit commands, filters, cell marks, board views, undo, redo and layer commands runs twice:
// once as the program runs it, and once as a whole-sheet reference, which after every command
// throws away everything the narrowed paths know (what the refresh built the views and the
// board from, where layers and working sheet changed, where layers differ from their
// histories), so that every refresh reloads and recomposes the whole sheet, every render draws
// the whole board and every history step compares the whole sheet. Both runs must agree byte
// for byte after every command: working and composed bitmaps, views, board, every layer with
// its steps and histories, the undo states of every history and the saved project.
#include "EditFixture.h"
#include "engine/CellMarks.h"
#include "engine/ColorFilters.h"
#include "engine/DocumentProject.h"
#include "engine/EditOps.h"
#include "engine/ProjectFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <functional>
#include <random>

namespace {

using Digests = std::vector<std::pair<std::string, QByteArray>>;

// MD5 of the width and height, then the raw pixel bytes, so two bitmaps with equal bytes but
// different shapes get different digests.
QByteArray digestOf(const Bitmap32& b) {
    QCryptographicHash hash(QCryptographicHash::Md5);
    const int size[] = {b.width(), b.height()};
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(size), sizeof(size)));
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(b.bits()), qsizetype(b.byteCount())));
    return hash.result();
}

// Every state of a history, from its first to its newest, then back where it stood.
QByteArray historyDigest(THistStore& store) {
    // Hashes each state from -1, the creation state, up to the newest, plus each step's rectangle.
    // A step that stores a different rectangle therefore changes the digest even when the pixels
    // match.
    QCryptographicHash hash(QCryptographicHash::Md5);
    const int position = store.getCurHistPos();
    Bitmap32 state;
    for (int p = -1; p < store.stepCount(); ++p) {
        store.goToHist(state, p);
        hash.addData(digestOf(state));
        if (p >= 0) {
            const TRect r = store.stepRect(p);
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(&r), sizeof(r)));
        }
    }
    // Restores the store's position, so walking the history leaves later commands unaffected.
    store.goToHist(state, position);
    return hash.result();
}

// Joins the name, visibility, step index and, for each step, its tool, cell and image and icon
// history positions. Commas and semicolons keep neighbouring numbers from running together.
QByteArray layerStepsDigest(const TLayerRec& l) {
    QByteArray bytes = QByteArray::fromStdString(l.name);
    bytes += char(l.visible);
    bytes += QByteArray::number(l.stepIndex);
    // imagePositions and iconPositions are read at each step index, so both must be at least as
    // long as steps.
    for (std::size_t i = 0; i < l.steps.size(); ++i) {
        bytes += QByteArray::number(l.steps[i].tool) + ',' + QByteArray::number(l.steps[i].cell.x) +
                 ',' + QByteArray::number(l.steps[i].cell.y) + ',' +
                 QByteArray::number(l.imagePositions[i]) + ',' +
                 QByteArray::number(l.iconPositions[i]) + ';';
    }
    return bytes;
}

// Forgets everything that lets a refresh or a history step work on a part of the sheet.
void forgetNarrowing() {
    // After forgetComposition, each layer is marked changed, so the next refresh and history step
    // treat the whole sheet as new.
    Vars& v = vars();
    forgetComposition();
    for (int i = 0; i < v.doc.project->count(); ++i) {
        v.doc.project->markLayerChanged(i);
    }
}

class NarrowedEdits : public EditFixture, public ::testing::WithParamInterface<TImageMode> {
protected:
    // The number of random commands in each session.
    static constexpr int commands = 300;

    void SetUp() override {
        BoardFixture::SetUp();
        // Binds the engine to the fixture's edit view before any session starts.
        setEngineView(&editView);
    }

    void startSession() {
        if (GetParam() == imCustom) {
            startBoard(customGeometry(12, 12, {16, 16}), imCustom);
        } else {
            startBoard(GetParam());
        }
        setEngineView(&editView);
        Vars& v = vars();
        // Fixed id, work time and cell make both runs, and their saved projects, start identical.
        // selectedSubImages gets one '0' per cell, (lastCell.x + 1) × (lastCell.y + 1).
        v.doc.projectId = "session";
        v.doc.workTime = 0;
        v.doc.currentCell = {0, 0};
        v.doc.selectedSubImages =
            std::string(std::size_t((v.doc.lastCell.x + 1) * (v.doc.lastCell.y + 1)), '0');
        v.services.appSettings.primaryColor = 0x2040C0;
        v.services.appSettings.secondaryColor = 0x80FF10;
        // Three extra layers give the layer commands something to move, hide and remove from the
        // start.
        for (int i = 0; i < 3; ++i) {
            v.doc.project->addLayer("Layer", true, false, false);
        }
        refreshAllViews(true, true);
    }

    void endSession() {
        // Frees the board and globals and sets them up again in the test folder, so the next run
        // starts from a clean state.
        freeBoard();
        freeGlobals();
        initGlobals(folder.path().toStdString() + "/");
    }

    // The histories are walked through all their states every tenth command, the project is
    // saved every twenty-fifth.
    Digests snapshot(int command) {
        Vars& v = vars();
        Digests d{{"composedImage", digestOf(v.caches.composedImage)},
                  {"currentImage", digestOf(v.doc.currentImage)},
                  {"composedIcon", digestOf(v.caches.composedIcon)},
                  {"currentIcon", digestOf(v.doc.currentIcon)},
                  {"sheetView", digestOf(v.caches.sheetView)},
                  {"iconView", digestOf(v.caches.iconView)},
                  {"board", digestOf(v.caches.boardBitmap)},
                  {"selection", digestOf(v.tools.selectionBuffer)},
                  {"current", QByteArray::number(v.doc.project->current) + ',' +
                                  QByteArray::number(v.tools.currentTool) + ',' +
                                  QByteArray::number(v.doc.currentCell.x) + ',' +
                                  QByteArray::number(v.doc.currentCell.y)}};
        for (int i = 0; i < v.doc.project->count(); ++i) {
            TLayerRec& l = v.doc.project->layer(i);
            const std::string n = std::to_string(i);
            d.emplace_back("layer image " + n, digestOf(l.image));
            d.emplace_back("layer icon " + n, digestOf(l.icon));
            d.emplace_back("layer steps " + n, layerStepsDigest(l));
            // Commands 9, 19, 29 and so on also walk every history. Commands 24, 49 and so on save
            // the project over the same file and hash it.
            if (command % 10 == 9) {
                d.emplace_back("image history " + n, historyDigest(*l.imageHistory));
                d.emplace_back("icon history " + n, historyDigest(*l.iconHistory));
            }
        }
        if (command % 25 == 24) {
            const QString path = folder.filePath("session.vlp");
            EXPECT_TRUE(saveProject(*v.doc.project, path.toStdString()));
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            d.emplace_back("saved project",
                           QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5));
        }
        return d;
    }

    // One random command of the session, named for the failure message.
    std::string randomCommand(std::mt19937& rng) {
        Vars& v = vars();
        // Returns a number from 0 to n − 1.
        auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
        auto refresh = [] { refreshAllViews(true, false); };
        const TPoint cellSize = v.doc.iconEdited() ? v.doc.iconSize : v.doc.cellSize;
        // Coordinates run from -2 to the cell size + 1, so strokes also start and move beyond the
        // cell's edges.
        auto point = [&] { return TPoint{pick(cellSize.x + 4) - 2, pick(cellSize.y + 4) - 2}; };
        // kind chooses the command type. 0–44 are strokes (45%) and 45–51 cell changes (7%). 52–61
        // are undo or redo and 62–71 layer commands (10% each). 72–83 are selection and transform
        // (12%), 84–91 colour and icon commands (8%), 92–96 board views (5%) and 97–99 cell marks
        // (3%).
        const int kind = pick(100);
        if (kind < 45) {
            const std::uint8_t tool = std::uint8_t(pick(8));
            // Button 1 comes with a one-in-four chance.
            const std::uint8_t button = std::uint8_t(pick(4) == 0);
            v.tools.currentTool = tool;
            v.tools.boardMouseButton = button;
            v.tools.ctrlKeyDown = pick(6) == 0;
            v.tools.altKeyDown = pick(6) == 0;
            v.services.appSettings.brushSize = 1 + pick(5);
            v.services.appSettings.alphaOnRightClick = pick(2) == 0;
            v.tools.boardMouseDown = true;
            TPoint p = point();
            toolAction(p, phaseDown);
            for (int moves = pick(12); moves > 0; --moves) {
                p = {p.x + pick(3) - 1, p.y + pick(3) - 1};
                toolAction(p, phaseMove);
            }
            v.tools.boardMouseDown = false;
            // Only button-0 strokes get a phaseUp call; a button-1 stroke ends with the mouse flag
            // cleared.
            if (button == 0) {
                toolAction(p, phaseUp);
            }
            v.tools.ctrlKeyDown = v.tools.altKeyDown = false;
            return "stroke of tool " + std::to_string(tool);
        }
        if (kind < 52) {
            // One in six cell changes passes {-1, -1} instead of a real cell.
            const TPoint cell =
                pick(6) == 0 ? TPoint{-1, -1}
                             : TPoint{pick(v.doc.lastCell.x + 1), pick(v.doc.lastCell.y + 1)};
            selectSubImage(cell);
            return "cell change";
        }
        if (kind < 62) {
            // Undo comes two times in three. One to three steps are applied before a single
            // refresh.
            const bool undo = pick(3) != 0;
            for (int n = 1 + pick(3); n > 0; --n) {
                applyLayerStep(v, undo ? v.doc.project->undoLayer() : v.doc.project->redoLayer());
            }
            refresh();
            return undo ? "undo" : "redo";
        }
        if (kind < 72) {
            // The static table is built once for all sessions. Each lambda calls vars() when it
            // runs, so it acts on the current session's project.
            static const std::vector<std::pair<const char*, std::function<void()>>> layerCommands =
                {
                    {"add layer",
                     [] { vars().doc.project->addLayer("Layer", true, false, false); }},
                    {"remove layer", [] { vars().doc.project->removeLayer(); }},
                    {"move layer up", [] { vars().doc.project->moveLayerUp(); }},
                    {"move layer down", [] { vars().doc.project->moveLayerDown(); }},
                    {"hide layer", [] { vars().doc.project->layerHide(); }},
                    {"show layer", [] { vars().doc.project->layerShow(); }},
                    {"show all layers", [] { vars().doc.project->showAllLayers(); }},
                    {"previous layer", [] { vars().doc.project->selPrevLayer(); }},
                    {"next layer", [] { vars().doc.project->selNextLayer(); }},
                };
            const auto& [name, command] =
                layerCommands[std::size_t(pick(int(layerCommands.size())))];
            // At six layers, "add layer" does nothing. Its random draw is already taken, so both
            // runs stay in step.
            if (std::string(name) == "add layer" && v.doc.project->count() >= 6) {
                return "no command";
            }
            command();
            // Each layer command is followed by a history check and a refresh, so its effect is
            // stored before the snapshot.
            v.doc.project->saveHistoryIfChanged();
            refresh();
            return name;
        }
        if (kind < 84) {
            switch (pick(7)) {
            case 0:
                copySelection();
                return "copy";
            case 1:
                cutSelection();
                return "cut";
            case 2:
                pasteSelection(pick(2) == 0);
                return "paste";
            case 3:
                deleteSelection();
                return "delete";
            case 4:
                selectAll();
                return "select all";
            case 5:
                dropSelection();
                return "drop";
            default:
                transformMenuCommand(TransformOp(pick(6)));
                return "transform";
            }
        }
        if (kind < 92) {
            switch (pick(7)) {
            case 0:
                // The two colour-change commands differ only in the last argument.
                applyColorAdjust(pick(240), pick(81) - 40, pick(81) - 40, pick(2) == 0, true);
                return "colour change";
            case 1:
                applyColorAdjust(pick(240), pick(81) - 40, pick(81) - 40, pick(2) == 0, false);
                return "colour change preview";
            case 2:
                applyFilterToWorking(pick(21));
                return "edge correction";
            case 3:
                pixelateIcon();
                return "pixelate icon";
            case 4:
                clearIcon();
                return "clear icon";
            case 5:
                foregroundToBackground();
                return "foreground to background";
            default:
                v.services.appSettings.alphaColor = TColor(pick(0x1000000));
                refresh();
                return "alpha colour";
            }
        }
        if (kind < 97) {
            // Zoom runs from 1 to 20. One in three views gets an empty visible rectangle; the
            // others get one of up to 300 × 300 at 0–199.
            v.services.appSettings.zoomLevel = 1 + pick(20);
            v.services.appSettings.showGrid = pick(2) == 0;
            const TPoint at{pick(200), pick(200)};
            v.caches.boardVisibleRect =
                pick(3) == 0 ? TRect{}
                             : TRect{at.x, at.y, at.x + 1 + pick(300), at.y + 1 + pick(300)};
            updateBoardLayout(false);
            return "board view";
        }
        const TPoint cell{pick(v.doc.lastCell.x + 1), pick(v.doc.lastCell.y + 1)};
        // A point two pixels inside the chosen cell's top-left corner, in sheet coordinates.
        const TPoint inView{cell.x * v.doc.cellSize.x + 2, cell.y * v.doc.cellSize.y + 2};
        switch (pick(5)) {
        case 0:
            sheetMouseDown(inView, SheetButton::Left, true);
            return "mark cell";
        case 1:
            popupCopyCells();
            return "copy cells";
        case 2:
            popupCutCells();
            return "cut cells";
        case 3:
            popupPasteCells();
            return "paste cells";
        default:
            // The drag runs from the chosen cell to the same point one cell to the right.
            sheetMouseDown(inView, SheetButton::Left, false);
            sheetMouseMove({inView.x + v.doc.cellSize.x, inView.y});
            sheetMouseUp();
            return "drag marks";
        }
    }

    std::vector<std::pair<std::string, Digests>> runSession(unsigned seed, bool wholeSheet) {
        startSession();
        std::mt19937 rng(seed);
        std::vector<std::pair<std::string, Digests>> states;
        for (int i = 0; i < commands; ++i) {
            const std::string name = randomCommand(rng);
            // In the whole-sheet run, what the command left is forgotten before the snapshot. It
            // is forgotten again afterwards, because history walks and saving can leave new
            // knowledge that would narrow the next command.
            if (wholeSheet) {
                forgetNarrowing();
            }
            states.emplace_back(name, snapshot(i));
            if (wholeSheet) {
                forgetNarrowing();
            }
        }
        endSession();
        return states;
    }
};

TEST_P(NarrowedEdits, AgreeWithTheWholeSheetAfterEveryCommand) {
    // For each seed the narrowed run comes first and the whole-sheet run second. Equal command
    // names show that both drew the same commands.
    for (unsigned seed : {1u, 2u}) {
        const auto narrowed = runSession(seed, false);
        const auto whole = runSession(seed, true);
        ASSERT_EQ(narrowed.size(), whole.size());
        for (std::size_t i = 0; i < narrowed.size(); ++i) {
            ASSERT_EQ(narrowed[i].first, whole[i].first) << "seed " << seed << " command " << i;
            const Digests& a = narrowed[i].second;
            const Digests& b = whole[i].second;
            ASSERT_EQ(a.size(), b.size()) << "seed " << seed << " command " << i;
            for (std::size_t k = 0; k < a.size(); ++k) {
                // Entries are compared pair by pair, so a failure names both the digest that
                // differs and the command that caused it.
                ASSERT_EQ(a[k], b[k])
                    << "seed " << seed << " command " << i << " (" << narrowed[i].first << ")";
            }
        }
    }
}

// Runs the suite for a custom board and for a sprite sheet, with names that say which one failed.
INSTANTIATE_TEST_SUITE_P(Sheets, NarrowedEdits, ::testing::Values(imCustom, imSpriteSheet),
                         [](const auto& info) {
                             return info.param == imCustom ? "Custom12x12" : "SpriteSheet";
                         });

} // namespace
