/*
 * Checks IsValidMailAddress against a table of inputs: three plain addresses that pass, and
 * failing inputs that each break a single rule such as surrounding whitespace, a misplaced or
 * missing dot, a second or leading "@", a space, a comma or non-ASCII bytes.
 */
#include "crashreport/send/MailAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(MailAddress, AcceptsPlainAddressesAndRejectsEachBrokenRule) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"john@example.com", true},
        {"o'neil+tag-1_x@mail.example.co.uk", true},
        {"a@b.c", true},
        {"", false},
        {" john@example.com", false},
        {"john@example.com\t", false},
        {"john@.example.com", false},
        {"john@example", false},
        {"john.doe@example", false},
        {".john@example.com", false},
        {"john@example.com.", false},
        {"jo@hn@example.com", false},
        {"@example.com", false},
        {"jo hn@example.com", false},
        {"jo,hn@example.com", false},
        {"j\xc3\xb6rg@example.com", false},
    };
    for (const auto& c : cases) {
        // The text is printed between quotes so a failing case with a leading space or trailing
        // tab can be seen in the output.
        EXPECT_EQ(IsValidMailAddress(c.text), c.valid) << '"' << c.text << '"';
    }
}

} // namespace
