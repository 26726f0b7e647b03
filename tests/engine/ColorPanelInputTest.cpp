/*
 * Feeds mouse events to the colour window, shading, used-colour and colour-select panels and
 * checks which tool colour, mixer colour, dialog or tool each one reaches. The fixture installs a
 * fake clock, a view that records tool changes and scripted prompts before the board is set up. It
 * then sizes each panel bitmap and sets the tool colours to black and white before the panels are
 * drawn. Every test therefore starts from the same pictures.
 */
#include "engine/ColorPanelInput.h"

#include "EngineFixture.h"
#include "ScriptedPrompts.h"
#include "engine/Board.h"
#include "engine/ColorMath.h"
#include "engine/NullEngineView.h"
#include "engine/Tools.h"

namespace {

// Records each tool the engine sets and returns the previous tool a test chooses; everything else
// comes from NullEngineView.
class FakePanelView : public NullEngineView {
public:
    void setTool(int tool, bool) override { toolsSet.push_back(tool); }
    int previousTool() const override { return lastTool; }

    std::vector<int> toolsSet;
    int lastTool = 0;
};

} // namespace

class ColorPanelInputTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        clock = std::make_shared<FakeClock>();
        vars().services.clock = clock;
        setEngineView(&view);
        setEnginePrompts(&prompts);
        initBoard();
        ColorPanelState& p = vars().caches.colorPanels;
        p.colorWindow.setSize(90, 60);
        p.usedColors.setSize(101, 51);
        p.colorSelect.setSize(120, 50);
        settings().primaryColor = 0x000000;
        settings().secondaryColor = 0xFFFFFF;
        drawColorPanels(true);
    }
    TAppSettings& settings() { return vars().services.appSettings; }

    FakePanelView view;
    ScriptedPrompts prompts;
    std::shared_ptr<FakeClock> clock;
};

TEST_F(ColorPanelInputTest, DoubleClickBetweenTheSwatchesExchangesTheColours) {
    const TPoint corner{80, 8}; // inside (5, 5, W - 5, H - 5), outside both swatches
    // 400 is passed in every call: clicks 300 ticks apart count as a double click, clicks 500
    // ticks apart do not.
    colorWindowMouseDown(corner, 400);
    clock->now += 300;
    colorWindowMouseDown(corner, 400);
    EXPECT_EQ(settings().primaryColor, 0xFFFFFFu);
    EXPECT_EQ(settings().secondaryColor, 0u);
    // The exchange resets the stored click tick to 0.
    EXPECT_EQ(vars().caches.colorPanels.lastColorClickTick, 0);

    // 1000 ticks later a click starts a new pair; its partner comes 500 ticks on, too late, so the
    // colours stay as the first exchange left them.
    clock->now += 1000;
    colorWindowMouseDown(corner, 400);
    clock->now += 500;
    colorWindowMouseDown(corner, 400);
    EXPECT_EQ(settings().primaryColor, 0xFFFFFFu) << "too slow for a double click";
    EXPECT_TRUE(prompts.dialogStarts.empty());
}

TEST_F(ColorPanelInputTest, SwatchClicksOpenTheDialogUnlessTheBackSwatchErases) {
    // A click on the front swatch opens the dialog and takes its answer as the primary colour.
    prompts.dialogAnswer = 0x00FF00;
    colorWindowMouseDown({20, 20}, 400);
    EXPECT_EQ(settings().primaryColor, 0x00FF00u);

    settings().alphaOnRightClick = true;
    vars().tools.currentTool = toolBrush;
    // With alphaOnRightClick and the Brush the back swatch opens no dialog; the only start so far
    // is the front swatch's.
    colorWindowMouseDown({80, 50}, 400);
    EXPECT_EQ(prompts.dialogStarts.size(), 1u);

    // With the Fill tool the back swatch opens the dialog, started at the secondary colour, white.
    vars().tools.currentTool = toolFill;
    prompts.dialogAnswer = 0x0000FF;
    colorWindowMouseDown({80, 50}, 400);
    EXPECT_EQ(prompts.dialogStarts.back(), 0xFFFFFFu);
    EXPECT_EQ(settings().secondaryColor, 0x0000FFu);
}

TEST_F(ColorPanelInputTest, SwatchPicksGoToToolColoursOrWithCtrlAloneToTheMixer) {
    ColorPanelState& p = vars().caches.colorPanels;
    const TRect fifth = swatchRect(p.shading, 5, pickerSwatchSize);
    const TColor shade = p.pickerColorList[5];

    // A plain left click sets the primary colour and selects the swatch without rebuilding the
    // list.
    shadingMouseDown({fifth.left + 3, fifth.top + 3}, PanelButton::Left, {});
    EXPECT_EQ(settings().primaryColor, shade);
    EXPECT_EQ(p.pickerSelectedIndex, 5);
    EXPECT_EQ(p.pickerColorList[5], shade) << "the list stays";

    // Ctrl alone with the right button sends the colour to the mixer's second slot and marks the
    // mixer pending.
    shadingMouseDown({fifth.left + 3, fifth.top + 3}, PanelButton::Right, {.ctrl = true});
    EXPECT_EQ(settings().mixerColor2, shade);
    EXPECT_TRUE(p.mixerPending);

    settings().mixerColor1 = 1;
    shadingMouseDown({fifth.left + 3, fifth.top + 3}, PanelButton::Left,
                     {.shift = true, .ctrl = true});
    EXPECT_EQ(settings().mixerColor1, 1u) << "Ctrl with Shift is not Ctrl alone";

    // The used colours are redrawn with two entries. (30, 10) falls on the second, so the right
    // button sets the secondary colour; the middle button changes nothing.
    p.usedColorList = {0x0000FF, 0x00FF00};
    drawColorSwatches(p.usedColors, p.usedColorList, -1, usedColorCellSize);
    usedColorsMouseDown({30, 10}, PanelButton::Right, {});
    EXPECT_EQ(settings().secondaryColor, 0x00FF00u);
    usedColorsMouseDown({10, 10}, PanelButton::Middle, {});
    EXPECT_EQ(settings().primaryColor, shade);
}

TEST_F(ColorPanelInputTest, ColorSelectDragPicksUntilTheButtonIsReleased) {
    ColorPanelState& p = vars().caches.colorPanels;
    // Draws the field band by band until the call reports it complete.
    for (int c = 0; !drawHueLightnessField(p.colorSelect, c, hueFieldBandCount); ++c) {
    }
    const TColor at = toColor(p.colorSelect.pixel(60, 25));

    colorSelectMouseDown({60, 25}, PanelButton::Middle, {});
    colorSelectMouseMove({60, 25});
    EXPECT_EQ(settings().primaryColor, 0u) << "middle button does nothing";

    colorSelectMouseDown({60, 25}, PanelButton::Left, {});
    colorSelectMouseMove({60, 25});
    EXPECT_EQ(settings().primaryColor, at);
    // A release far outside is clamped to the nearest edge point, (119, 0), which lies on the
    // black frame.
    colorSelectMouseUp({500, -40}); // beyond the field: its nearest edge
    EXPECT_FALSE(p.colorSelectDragging);
    EXPECT_EQ(settings().primaryColor, toColor(p.colorSelect.pixel(119, 0)));
    EXPECT_EQ(settings().primaryColor, 0u) << "the field's black frame";
    EXPECT_EQ(p.pickerSelectedIndex, 0) << "black selects the darkest shade";

    colorSelectMouseDown({60, 25}, PanelButton::Right, {.ctrl = true});
    colorSelectMouseUp({60, 25});
    EXPECT_EQ(settings().mixerColor2, at);

    // Worked: 100 − 90 + 3 = 13 and 40 − 30 + 4 = 14.
    EXPECT_EQ(markerPointToField({100, 40}, {3, 4}, {90, 30}), (TPoint{13, 14}));
}

TEST_F(ColorPanelInputTest, SelectToolReturnsToFillOrBrushAfterAPick) {
    vars().tools.currentTool = toolSelect;
    settings().brushAfterColorSelect = true;
    view.lastTool = toolFill;
    // With brushAfterColorSelect, a previous Fill tool is restored and previous tool 4 gives the
    // Brush; with the setting off nothing is set, so only two tools are recorded.
    returnToPreviousTool();
    view.lastTool = 4;
    returnToPreviousTool();
    settings().brushAfterColorSelect = false;
    returnToPreviousTool();
    EXPECT_EQ(view.toolsSet, (std::vector<int>{toolFill, toolBrush}));
}
