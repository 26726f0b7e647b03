/*
 * Colour filters on the working sheet and icon: an HLS shift with a live preview, edge darkening,
 * palette reduction by merging the two closest colours, a 2 × 2 pixelation of the icon, clearing
 * the icon and replacing the primary colour by the secondary. Previews rebuild the composed
 * bitmaps from the working ones and render only the board, leaving the document untouched; applied
 * filters change the working bitmaps, then commit them and refresh every view. The closest colour
 * pair comes from a red-sorted scan for small palettes and from a search outward through the RGB
 * cube for large ones.
 */
#include "engine/ColorFilters.h"

#include "engine/Board.h"
#include "engine/BoardRender.h"
#include "engine/ColorMath.h"
#include "engine/ColorPanels.h"
#include "engine/GeneralRoutines.h"
#include "engine/StringListEx.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"
#include "engine/WorkingCommit.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace {

// A step through the RGB cube.
struct RgbStep {
    int r = 0;
    int g = 0;
    int b = 0;
};

// No colour means every colour; otherwise only pixels of the primary colour are touched.
std::optional<TColor> onlyColorOf(bool onlyCurrent) {
    if (!onlyCurrent) {
        return std::nullopt;
    }
    return vars().services.appSettings.primaryColor;
}

// The colour changer's preview starts from the working bitmaps every time.
void resetComposedToWorking(const Document& doc, ViewCaches& caches) {
    // Forgetting first makes the next refresh rebuild the composition whole rather than keep the
    // preview.
    forgetComposition();
    caches.composedImage = doc.currentImage;
    caches.composedIcon = doc.currentIcon;
}

void refreshAfterFilter() {
    commitAfterIconChange();
    refreshAllViews(true, false);
}

// After a filter of the icon alone: the sheet is committed without being compared.
void refreshAfterIconFilter() {
    commitAfterIconChange(TRect{});
    refreshAllViews(true, false);
}

// Up to this many colours the pairs are measured one by one.
constexpr std::size_t pairScanLimit = 4096;

// Candidates are met in the order of their red value, so pairs further apart in red than the
// best distance so far are never measured.
std::pair<std::size_t, std::size_t> closestPairByScan(const std::vector<TColor>& colors) {
    // Indices are sorted by red, stably, so equal reds keep list order.
    std::vector<std::size_t> byRed(colors.size());
    std::iota(byRed.begin(), byRed.end(), std::size_t(0));
    std::stable_sort(byRed.begin(), byRed.end(), [&](std::size_t a, std::size_t b) {
        return redOf(colors[a]) < redOf(colors[b]);
    });
    std::int64_t best = -1;
    std::pair<std::size_t, std::size_t> pair{0, 1};
    for (std::size_t a = 0; a < byRed.size(); ++a) {
        for (std::size_t b = a + 1; b < byRed.size(); ++b) {
            const std::int64_t redGap = redOf(colors[byRed[b]]) - redOf(colors[byRed[a]]);
            if (best >= 0 && redGap * redGap > best) {
                break;
            }
            // The pair is stored in list order whatever the red order, and ties go to the smaller
            // (i, j). Fewer than two colours leave the initial {0, 1}; reducePaletteByOne only
            // calls with two or more.
            const std::size_t i = std::min(byRed[a], byRed[b]);
            const std::size_t j = std::max(byRed[a], byRed[b]);
            const std::int64_t d = colorDistance(colors[i], colors[j]);
            if (best < 0 || d < best || (d == best && std::pair(i, j) < pair)) {
                best = d;
                pair = {i, j};
            }
        }
    }
    return pair;
}

// The RGB steps of squared length d.
std::vector<RgbStep> offsetsAt(int d) {
    // For each red and green step within √d, the blue step is the exact root of what is left,
    // taken with both signs: d = 2 gives 12 steps, d = 0 only (0, 0, 0).
    std::vector<RgbStep> offsets;
    const int r = int(std::sqrt(double(d)));
    for (int dr = -r; dr <= r; ++dr) {
        for (int dg = -r; dg <= r; ++dg) {
            const int rest = d - dr * dr - dg * dg;
            if (rest < 0) {
                continue;
            }
            const int db = int(std::lround(std::sqrt(double(rest))));
            if (db * db == rest) {
                offsets.push_back({dr, dg, db});
                if (db != 0) {
                    offsets.push_back({dr, dg, -db});
                }
            }
        }
    }
    return offsets;
}

// Many colours lie close together: look around each colour in the RGB cube at growing
// distances until some pair is found at one.
std::pair<std::size_t, std::size_t> closestPairInCube(const std::vector<TColor>& colors) {
    // present answers membership quickly; byColor, sorted by colour then index, finds the indices
    // that hold a colour.
    ColorSet present;
    std::vector<std::pair<TColor, std::size_t>> byColor;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        present.add(colors[i]);
        byColor.push_back({colors[i], i});
    }
    std::sort(byColor.begin(), byColor.end());
    // Distance 0 finds repeated colours first; at each distance the first i with a partner wins.
    for (int d = 0;; ++d) {
        const std::vector<RgbStep> offsets = offsetsAt(d);
        for (std::size_t i = 0; i < colors.size(); ++i) {
            std::size_t nearest = colors.size();
            for (const RgbStep& o : offsets) {
                const int r = redOf(colors[i]) + o.r;
                const int g = greenOf(colors[i]) + o.g;
                const int b = blueOf(colors[i]) + o.b;
                if (r < 0 || g < 0 || b < 0 || r > 255 || g > 255 || b > 255) {
                    continue;
                }
                const TColor c = rgbColor(r, g, b);
                if (!present.contains(c)) {
                    continue;
                }
                // Every index of that colour above i, the lowest first.
                auto at = std::upper_bound(byColor.begin(), byColor.end(), std::pair(c, i));
                // upper_bound on (c, i) skips indices up to i, so only partners j > i are taken
                // and each pair is met from its lower index.
                if (at != byColor.end() && at->first == c) {
                    nearest = std::min(nearest, at->second);
                }
            }
            if (nearest < colors.size()) {
                return {i, nearest};
            }
        }
    }
}

} // namespace

// The first pair (i, j), i < j in list order, with the least distance: a later pair replaces
// the best only with a strictly smaller distance.
std::pair<std::size_t, std::size_t> closestColorPair(const std::vector<TColor>& colors) {
    return colors.size() <= pairScanLimit ? closestPairByScan(colors) : closestPairInCube(colors);
}

void shiftBitmapColors(Bitmap32& bitmap, int dH, int dL, int dS, std::optional<TColor> onlyColor) {
    // A zero shift leaves every pixel as it is.
    if (dH == 0 && dL == 0 && dS == 0) {
        return;
    }
    for (int y = 0; y < bitmap.height(); ++y) {
        TColor32* row = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            const TColor32 pixel = row[x];
            const TColor rgb = toColor(pixel);
            // Fully transparent pixels and, with a colour given, pixels of other RGB values are
            // skipped; the alpha is kept.
            if ((onlyColor && rgb != *onlyColor) || alphaOf(pixel) == 0) {
                continue;
            }
            row[x] = toColor32(shiftColorHls(rgb, dH, dL, dS), alphaOf(pixel));
        }
    }
}

void applyColorAdjust(int dH, int dL, int dS, bool onlyCurrent, bool apply) {
    Vars& v = vars();
    const std::optional<TColor> onlyColor = onlyColorOf(onlyCurrent);
    // Preview: the working bitmaps stay as they are, only the composed copy is shifted, and a zero
    // shift shows them unchanged.
    if (!apply) {
        resetComposedToWorking(v.doc, v.caches);
        if (v.doc.iconEdited()) {
            shiftBitmapColors(v.caches.composedIcon, dH, dL, dS, onlyColor);
        } else {
            // Only the edited cell is shifted, through cellScratch, so the other cells of the
            // preview keep their colours.
            const TRect cell = editedRect();
            v.tools.cellScratch = v.caches.composedImage.copyRect(cell);
            shiftBitmapColors(v.tools.cellScratch, dH, dL, dS, onlyColor);
            v.caches.composedImage.draw(cell.left, cell.top, v.tools.cellScratch,
                                        v.tools.cellScratch.boundsRect(), DrawMode::Opaque);
        }
        renderBoard();
        return;
    }
    if (dH == 0 && dL == 0 && dS == 0) {
        return;
    }
    shiftBitmapColors(v.doc.iconEdited() ? v.doc.currentIcon : v.doc.currentImage, dH, dL, dS,
                      onlyColor);
    commitWorkingBitmap(false);
    refreshAllViews(true, false);
    // The primary colour is shifted too, so it still matches the pixels it picked.
    if (onlyCurrent) {
        TColor& primary = v.services.appSettings.primaryColor;
        primary = shiftColorHls(primary, dH, dL, dS);
        drawColorPanels(false);
    }
}

void adjustWorkingPreview(int dH, int dL, int dS, bool onlyCurrent) {
    Vars& v = vars();
    // Shifts the selection buffer in place; renderBoard draws it over the board while the Rect
    // tool's selection is active.
    resetComposedToWorking(v.doc, v.caches);
    shiftBitmapColors(v.tools.selectionBuffer, dH, dL, dS, onlyColorOf(onlyCurrent));
    renderBoard();
}

void edgeCorrectBitmap(Bitmap32& bitmap, int weight) {
    // Pixels are read from the copy, so a darkened pixel never darkens its neighbours in the same
    // pass.
    weight = std::clamp(weight, 0, 20);
    const Bitmap32 source = bitmap;
    const int w = source.width();
    const int h = source.height();
    // Every lightness is read by up to nine pixels: work each out once. Transparent pixels get
    // one above any real lightness, so that they never count as the darker neighbour.
    constexpr int transparentLightness = 241;
    std::vector<int> lightness(source.pixelCount());
    auto at = [w](int x, int y) { return std::size_t(y) * std::size_t(w) + std::size_t(x); };
    for (std::size_t i = 0; i < lightness.size(); ++i) {
        const TColor32 p = source.bits()[i];
        lightness[i] = alphaOf(p) == 0 ? transparentLightness : colorRGBToHLS(toColor(p)).l;
    }
    // A pixel with a darker pixel in its 3 × 3 neighbourhood, cut at the edges, takes a lightness
    // mixed from the darkest and its own by weight against edgeCentreWeight, rounded half to even;
    // hue, saturation and alpha stay its own.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int own = lightness[at(x, y)];
            if (own == transparentLightness) {
                continue;
            }
            int darkest = own;
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny) {
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
                    darkest = std::min(darkest, lightness[at(nx, ny)]);
                }
            }
            if (darkest == own) {
                continue;
            }
            const TColor32 p = source.pixel(x, y);
            const HlsColor hls = colorRGBToHLS(toColor(p));
            const double mixed =
                double(darkest * weight + own * edgeCentreWeight) / (weight + edgeCentreWeight);
            const int l = int(roundHalfEven(mixed));
            bitmap.setPixel(x, y, toColor32(colorHLSToRGB(hls.h, l, hls.s), alphaOf(p)));
        }
    }
}

void applyFilterToWorking(int weight) {
    Vars& v = vars();
    edgeCorrectBitmap(v.doc.iconEdited() ? v.doc.currentIcon : v.doc.currentImage, weight);
    commitWorkingBitmap(false);
    refreshAllViews(true, false);
}

void reducePaletteByOne(Bitmap32& image, Bitmap32& icon, int count) {
    TStringListEx list;
    collectColors(image, list);
    collectColors(icon, list);
    // From here on the list keeps its order and takes merged colours at the end.
    std::vector<TColor> colors;
    // The list's entries are colours as decimal text.
    for (const std::string& text : list.items()) {
        colors.push_back(TColor(std::stoul(text)));
    }
    // Never below one colour: 10 colours with count 1 make target 9, so one merge.
    const std::size_t target = std::size_t(std::max(1, int(colors.size()) - count));
    while (colors.size() > target) {
        // Both colours of the closest pair become their half-and-half blend in both bitmaps.
        const auto [i, j] = closestColorPair(colors);
        const TColor c1 = colors[i];
        const TColor c2 = colors[j];
        const TColor merged = blendColors(c1, c2, 0.5);
        for (Bitmap32* b : {&image, &icon}) {
            replaceColor(c1, merged, *b);
            replaceColor(c2, merged, *b);
        }
        // j > i, so erasing j first keeps i in place; the blend goes to the end of the list.
        colors.erase(colors.begin() + std::ptrdiff_t(j));
        colors.erase(colors.begin() + std::ptrdiff_t(i));
        colors.push_back(merged);
    }
}

void pixelate2x2(Bitmap32& bitmap) {
    // Blocks start at (1, 1) and stop before the last column and row: in a 32-wide icon they cover
    // columns 1 to 30. Each block takes its smallest packed pixel value.
    for (int x = 1; x < bitmap.width() - 2; x += 2) {
        for (int y = 1; y < bitmap.height() - 2; y += 2) {
            const TColor32 least = std::min({bitmap.pixel(x, y), bitmap.pixel(x + 1, y),
                                             bitmap.pixel(x, y + 1), bitmap.pixel(x + 1, y + 1)});
            bitmap.fillRect({x, y, x + 2, y + 2}, least);
        }
    }
}

void reducePalette() {
    Vars& v = vars();
    reducePaletteByOne(v.doc.currentImage, v.doc.currentIcon, 1);
    refreshAfterFilter();
}

void pixelateIcon() {
    Vars& v = vars();
    // Acts only while the icon is edited.
    if (!v.doc.iconEdited()) {
        showStatusMessage("Please select the Icon you want to Pixelate!", statusErrorColor);
        return;
    }
    pixelate2x2(v.doc.currentIcon);
    refreshAfterIconFilter();
}

void clearIcon() {
    Vars& v = vars();
    // Acts only on a visible layer.
    if (!v.doc.project->layerVisible()) {
        showStatusMessage("You can only apply this to visible layers!", statusErrorColor);
        return;
    }
    v.doc.currentIcon.clear(transparentWhite);
    refreshAfterIconFilter();
}

void foregroundToBackground() {
    Vars& v = vars();
    const TAppSettings& s = v.services.appSettings;
    // Replaces the primary colour by the secondary in both the sheet and the icon.
    replaceColor(s.primaryColor, s.secondaryColor, v.doc.currentImage);
    replaceColor(s.primaryColor, s.secondaryColor, v.doc.currentIcon);
    refreshAfterFilter();
}

void commitColorChange() {
    Vars& v = vars();
    // Redraws the colour panels, stores history if the project changed and refreshes all views.
    drawColorPanels(false);
    v.doc.project->saveHistoryIfChanged();
    refreshAllViews(true, false);
}
