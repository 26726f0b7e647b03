#include "engine/HistStore.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// The store against a reference that keeps a full copy of every state.
struct Model {
    std::vector<Bitmap32> states; // states[0] is the creation state
    int position = -1;            // as the store counts: -1 is the creation state

    const Bitmap32& current() const { return states[std::size_t(position + 1)]; }
    void store(const Bitmap32& b) {
        if (b == current()) {
            return;
        }
        states.resize(std::size_t(position + 2));
        states.push_back(b);
        ++position;
    }
    void goTo(int target) { position = std::clamp(target, -1, int(states.size()) - 2); }
};

} // namespace

TEST(HistStore, MatchesFullCopiesThroughRandomEditsUndoAndRedo) {
    // 400 × 300 pixels are 480,000 bytes: a full change overflows the first block, and two
    // in a row overflow the second, so blocks open, stay empty and are freed on redo drops.
    const int w = 400;
    const int h = 300;
    Bitmap32 work(w, h, transparentWhite);
    THistStore store(work);
    Model model{{work}, -1};
    std::mt19937 rng(12345);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    for (int round = 0; round < 600; ++round) {
        const int action = uniform(0, 9);
        if (action < 6) {
            work = model.current();
            const bool full = uniform(0, 9) == 0;
            const int x = uniform(0, w - 1);
            const int y = uniform(0, h - 1);
            const TRect r = full ? TRect{0, 0, w, h}
                                 : TRect{x, y, std::min(w, x + uniform(1, 40)),
                                         std::min(h, y + uniform(1, 40))};
            work.fillRect(r, TColor32(rng()));
            if (uniform(0, 15) == 0) {
                work = model.current(); // an unchanged bitmap makes no step
            }
            const int position = store.storeDifference(work);
            model.store(work);
            ASSERT_EQ(position, model.position);
        } else {
            const int target = uniform(-3, int(model.states.size()) + 2);
            store.goToHist(work, target);
            model.goTo(target);
        }
        ASSERT_EQ(store.getCurHistPos(), model.position) << "round " << round;
        ASSERT_EQ(store.lastState(), model.current()) << "round " << round;
        if (action >= 6) {
            ASSERT_EQ(work, model.current()) << "round " << round;
        }
    }
    EXPECT_GT(store.blockCount(), 1);
}

TEST(HistStore, StepRectangleAndEdgeCases) {
    Bitmap32 b(72, 128, transparentWhite);
    THistStore store(b);

    EXPECT_EQ(store.storeDifference(b), -1) << "identical bitmap makes no step";
    b.setPixel(5, 7, 0xFF112233);
    EXPECT_EQ(store.storeDifference(b), 0);
    EXPECT_EQ(store.stepRect(0), (TRect{5, 7, 6, 8}));

    b.fillRect({10, 20, 13, 24}, 0xFF000000);
    b.setPixel(70, 2, 0xFF000001);
    store.storeDifference(b);
    EXPECT_EQ(store.stepRect(1), (TRect{10, 2, 71, 24}));
    b.setPixel(0, 127, 0xFF000002);
    store.storeDifference(b);
    const Bitmap32 newest = b;

    store.goToHist(b, -1);
    EXPECT_EQ(b, Bitmap32(72, 128, transparentWhite));
    store.goToHist(b, 2);
    EXPECT_EQ(b, newest);

    // Storing after going back to step 0 drops steps 2 and 1 and appends the new step as 1.
    store.goToHist(b, 0);
    b.setPixel(1, 1, 0xFF0000FF);
    EXPECT_EQ(store.storeDifference(b), 1);
    EXPECT_EQ(store.stepCount(), 2);
    EXPECT_EQ(store.stepRect(1), (TRect{1, 1, 2, 2}));
}

TEST(HistStore, BlocksGetMemoryOnlyWhenAStepNeedsThem) {
    Bitmap32 small(8, 8, 0);
    THistStore unused(small);
    EXPECT_EQ(unused.blockCount(), 1);
    EXPECT_EQ(unused.blockBytes(), 0u) << "a history without steps holds no block memory";
    small.setPixel(3, 3, 0xFF000000);
    unused.storeDifference(small);
    EXPECT_EQ(unused.blockBytes(), 400000u);

    // 500 × 500 × 4 = 1,000,000 bytes: blocks 0 (400,000) and 1 (800,000) are too small and stay
    // without memory; block 2 (1,200,000) takes the delta.
    Bitmap32 b(500, 500, 0);
    THistStore store(b);
    b.clear(0xFF00FF00);
    store.storeDifference(b);
    EXPECT_EQ(store.blockCount(), 3);
    EXPECT_EQ(store.blockBytes(), 1200000u);
    store.goToHist(b, -1);
    EXPECT_EQ(b, Bitmap32(500, 500, 0));
}

// An undone step's bytes go to the edit that replaces it: a long session of edits and undos at
// the same place keeps the memory of two steps. The first step stays, so that the undone ones
// lie inside the block, not at its start.
TEST(HistStore, EditsAfterAnUndoReuseTheUndoneStepsSpace) {
    Bitmap32 b(100, 100, 0);
    THistStore store(b);
    b.clear(0xFF000000);
    ASSERT_EQ(store.storeDifference(b), 0);
    const Bitmap32 first = b;
    for (TColor32 colour = 1; colour <= 50; ++colour) {
        b.clear(0xFF000000 | colour);
        ASSERT_EQ(store.storeDifference(b), 1);
        store.goToHist(b, 0);
        ASSERT_EQ(b, first);
    }
    EXPECT_EQ(store.stepCount(), 2);
    EXPECT_EQ(store.blockCount(), 1);
    EXPECT_EQ(store.blockBytes(), 400000u);
}

TEST(HistStore, FullSheetStepCostsAboutItsOwnSize) {
    Bitmap32 b(2400, 2400, 0);
    THistStore store(b);
    b.clear(0xFF00FF00);
    store.storeDifference(b);
    EXPECT_LT(store.blockBytes(), 2 * b.byteCount());
    store.goToHist(b, -1);
    EXPECT_EQ(b.pixel(2399, 2399), 0u);
}

TEST(HistStore, RefusesABitmapOfAnotherSize) {
    Bitmap32 b(10, 10, 0);
    THistStore store(b);
    Bitmap32 other(11, 10, 0);
    EXPECT_THROW(store.storeDifference(other), std::invalid_argument);
    EXPECT_EQ(store.getCurHistPos(), -1);
}
