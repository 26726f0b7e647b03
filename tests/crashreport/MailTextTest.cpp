/*
 * Pins the mail and upload text helpers to exact outputs. Each test feeds fixed strings through
 * one family of functions and compares the result byte for byte. The tests share no state, so they
 * can run in any order.
 */
#include "crashreport/send/MailText.h"

#include "crashreport/send/HttpUpload.h"
#include "crashreport/send/SmtpClient.h"

#include <gtest/gtest.h>

// A byte counts as kept when escaping it alone yields one character; every other byte becomes a
// three-character escape.
TEST(MailText, EscapeSetsKeepExactlyTheirCharacters) {
    std::string all;
    // Byte zero is left out, so the string holds each of the 255 other byte values once.
    for (int c = 1; c < 256; ++c) {
        all += char(c);
    }
    std::string keptByMailto;
    for (std::size_t i = 0; i < all.size();) {
        const std::string escaped = PercentEncode(all.substr(i, 1), TEscapeSet::Mailto, '%');
        if (escaped.size() == 1) {
            keptByMailto += escaped;
        }
        ++i;
    }
    EXPECT_EQ(keptByMailto, "!$'()*,-./0123456789:;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                            "abcdefghijklmnopqrstuvwxyz{|}~");
    // High bytes, CR, LF and every byte outside the kept set come out as a percent sign plus two
    // upper-case hex digits.
    EXPECT_EQ(PercentEncode("a b\"#%&+<>?\xE9\r\n", TEscapeSet::Mailto, '%'),
              "a%20b%22%23%25%26%2B%3C%3E%3F%E9%0D%0A");
    // Q encoding uses '=' as its escape sign and also escapes the dot and the underscore.
    EXPECT_EQ(PercentEncode("Crash in a.b_c?", TEscapeSet::QEncoding, '='),
              "Crash=20in=20a=2Eb=5Fc=3F");
    // The subject is given as UTF-8. The two-byte character comes out as one ISO-8859-1 byte, the
    // three-byte one as an escaped question mark, and the whole is wrapped as one encoded word.
    EXPECT_EQ(EncodeMailSubject("Fehler \xC3\xA4 \xE2\x82\xAC"),
              "=?ISO-8859-1?Q?Fehler=20=E4=20=3F?=");
}

TEST(MailText, MailtoUrlAndCommandLine) {
    // Addresses split at ';' are trimmed and joined with ','. Subject and body are escaped with
    // the mailto set.
    EXPECT_EQ(MailtoUrl(" a@x.test ; b@y.test", "Bug 1", "l1\r\nl2"),
              "mailto:a@x.test,b@y.test?subject=Bug%201&body=l1%0D%0Al2");
    // "%1" is replaced by the URL. Without it, the URL is appended after one space, and a trailing
    // space is not doubled.
    EXPECT_EQ(MailtoCommandLine("mail %1 -x", "U"), "mail U -x");
    EXPECT_EQ(MailtoCommandLine("mail", "U"), "mail U");
    EXPECT_EQ(MailtoCommandLine("mail ", "U"), "mail U");
}

TEST(MailText, CutNeverSplitsAnEscape) {
    struct Case {
        std::size_t percentAt; // 1-based position of a "%" in a long line, 0: none
        std::size_t expectedLength;
    };
    // A percent sign at 32765 or 32766 would leave a split escape, so the cut ends just before it.
    // At 32764 the whole escape still fits, and at 32767 it lies past the cut.
    for (const Case& c : {Case{0, 32766}, Case{32766, 32765}, Case{32765, 32764},
                          Case{32764, 32766}, Case{32767, 32766}}) {
        std::string line(40000, 'a');
        if (c.percentAt) {
            line[c.percentAt - 1] = '%';
        }
        EXPECT_EQ(CutCommandLine(line).size(), c.expectedLength) << c.percentAt;
    }
    // Text under the limit is kept whole, even with an incomplete escape at its end.
    EXPECT_EQ(CutCommandLine("short%2"), "short%2");
}

TEST(MailText, BodyLinesStartingWithADotAreStuffed) {
    EXPECT_EQ(StuffedMailBody(".\r\n..x\r\n.x\r\nok"), "..\r\n...x\r\n..x\r\nok");
    // Bare line feeds and carriage returns become CR LF first, so "\n.\n" cannot end the data.
    EXPECT_EQ(StuffedMailBody("a\n.\nb\r.c"), "a\r\n..\r\nb\r\n..c");
}

TEST(MailText, DateMessageIdAndAttachmentType) {
    EXPECT_EQ(MailDate(0), "1 Jan 1970 00:00:00 UT");
    EXPECT_EQ(MailDate(1700000000), "14 Nov 2023 22:13:20 UT");
    // 116444736000000000 = 0x019DB1DED53E8000 (the file time of 1970).
    EXPECT_EQ(MailMessageId(0), "<19DB1DED53E8000@qelExcept>");
    EXPECT_EQ(AttachmentType("Shot.PNG"), "image/png");
    EXPECT_EQ(AttachmentType("png"), "application/octet-stream");
    EXPECT_EQ(AttachmentType("report.zip"), "application/octet-stream");
}

TEST(MailText, AuthLoginIsFoundInEveryAnnouncementForm) {
    struct Case {
        const char* reply;
        bool login;
    };
    for (const Case& c :
         {Case{"250-host\r\n250 AUTH LOGIN\r\n", true},
          Case{"250-host\r\n250-AUTH PLAIN LOGIN\r\n250 OK\r\n", true},
          Case{"250-AUTH=LOGIN\r\n250 OK\r\n", true},
          Case{"250-AUTH LOGIN CRAM-MD5\r\n250 OK\r\n", true},
          Case{"250-AUTH PLAIN\r\n250 OK\r\n", false},
          Case{"250-AUTHX LOGIN\r\n250 X-LOGIN\r\n", false}, Case{"250 OK\r\n", false}}) {
        EXPECT_EQ(AnnouncesAuthLogin(c.reply), c.login) << c.reply;
    }
}

TEST(MailText, HttpProxyEntry) {
    EXPECT_EQ(GetHttpProxy(""), "");
    EXPECT_EQ(GetHttpProxy("http://proxy.test:3128/"), "proxy.test:3128");
    EXPECT_EQ(GetHttpProxy("proxy.test:8080"), "proxy.test:8080");
    EXPECT_EQ(GetHttpProxy("ftp=f:1 http=http://p.test:1 https=q:2"), "p.test:1");
}
