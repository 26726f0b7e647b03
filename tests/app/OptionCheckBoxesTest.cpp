/*
 * Checks the table from optionCheckBoxes, where each entry ties an object name to a pointer to a
 * TAppSettings member. Storing a box's state sets exactly that member, no two entries share a
 * member, and the Hide Time entry stores the inverse of showWorkTime.
 */
#include "app/OptionCheckBoxes.h"

#include "app/ObjectNames.h"
#include "engine/SettingsFile.h"
#include "engine/Vars.h"

#include <gtest/gtest.h>

namespace {

TEST(OptionCheckBoxesTest, EachBoxWritesOnlyItsOwnField) {
    TAppSettings defaults;
    setSettingsDefaults(defaults, "/p/");
    for (const OptionCheckBox& box : optionCheckBoxes()) {
        SCOPED_TRACE(box.objectName);
        for (const bool checked : {false, true}) {
            TAppSettings settings = defaults;
            storeOption(settings, box, checked);
            EXPECT_EQ(isOptionChecked(settings, box), checked);

            TAppSettings expected = defaults;
            // expected differs from the defaults only in the box's own member, so equal encodings
            // mean storeOption changed no other encoded field.
            expected.*box.field = settings.*box.field;
            EXPECT_EQ(encodeSettingsRecord(settings), encodeSettingsRecord(expected));
        }
    }
}

TEST(OptionCheckBoxesTest, NoTwoBoxesShareAField) {
    const auto boxes = optionCheckBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (std::size_t k = i + 1; k < boxes.size(); ++k) {
            // Comparing every pair i < k checks each pair once; a shared member would let one box
            // overwrite another's setting.
            EXPECT_NE(boxes[i].field, boxes[k].field) << boxes[i].objectName;
        }
    }
}

TEST(OptionCheckBoxesTest, HideTimeIsTheInverseOfShowingTheWorkTime) {
    const OptionCheckBox* hideTime = findOptionCheckBox(names::hideTimeBox);
    ASSERT_NE(hideTime, nullptr);
    TAppSettings settings;
    storeOption(settings, *hideTime, true);
    EXPECT_FALSE(settings.showWorkTime);
    storeOption(settings, *hideTime, false);
    EXPECT_TRUE(settings.showWorkTime);
    EXPECT_EQ(findOptionCheckBox(names::showGridBox), nullptr); // a tool's box, not an option
}

} // namespace
