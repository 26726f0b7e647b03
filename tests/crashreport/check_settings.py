#!/usr/bin/python3
"""Outside check of the compiled-in crash reporter settings.

Encodes, independently of the program, the settings stream that the key table prescribes
(the configured column, in table order, keys without a configured value left out) in the form
stream format: "TPF0", the class name "TQelExcept" and the object name "qelExcept" as counted
texts, then for each property a counted name, a value-type byte and the value, and a zero byte
at the end. Integers take the smallest of types 2/3/4; texts type 6 (counted by a byte), 12
(32-bit count) beyond 255 characters; false/true are types 8/9 without a value.

Usage: check_settings.py <file with the program's bytes>; prints a summary and exits 0 when the
bytes are equal.
"""
import struct
import sys

B, I, S = "B", "I", "S"
ABSENT = object()

# Key, type, configured value.
TABLE = [
    ("Enabled", B, True), ("NoSettings", B, False), ("CheckFileCrc", B, True),
    ("CheckFreeze", B, True), ("FreezeTimeout", I, 60000), ("AutoSave", B, True),
    ("AutoSaveIfNotSent", B, False), ("AutoSend", B, False), ("AutoSendBox", B, False),
    ("AutoClip", B, False), ("PauseThreads", B, False), ("PlWaitBox", B, True),
    ("AutoContinue", B, False), ("AutoRestart", I, 0), ("AutoClose", I, 0),
    ("AutoDelay", I, ABSENT),
    ("SendBtnVis", B, True), ("SaveBtnVis", B, True), ("PrintBtnVis", B, False),
    ("ShowBtnVis", B, True), ("ContinueBtnVis", B, True), ("RestartBtnVis", B, True),
    ("CloseBtnVis", B, True), ("FocusedBtn", I, 0),
    ("SendAssis", S, "SendAssistant"), ("SaveAssis", S, "SaveAssistant"),
    ("PrintAssis", S, "PrintAssistant"), ("AutoShowBugRep", B, False), ("UglyBtns", B, False),
    ("MailAddr", S, "support@tamberly3000.example"), ("SendInBackgr", B, False),
    ("MailAsSmtpServer", B, False), ("MailAsSmtpClient", B, False), ("UploadViaHttp", B, False),
    ("MailViaMapi", B, True), ("MailViaMailto", B, True),
    ("SmtpServer", S, ""), ("SmtpAccount", S, ""), ("SmtpPort", I, 25), ("SmtpPassword", S, ""),
    ("HttpServer", S, ""), ("HttpAccount", S, ""), ("HttpPort", I, 80), ("HttpPassword", S, ""),
    ("AttachBugRep", B, True), ("AttachBugRepFile", B, True), ("DelBugRepFile", B, True),
    ("BugRepSendAs", S, "bugreport.txt"), ("BugRepZip", S, ""), ("ScrShotDepth", I, 8),
    ("ScrShotAppOnly", B, True), ("ScrShotSendAs", S, "screenshot.png"), ("ScrShotZip", S, ""),
    ("AddAttachs", S, ""), ("MailFrom", S, ABSENT), ("AddFields", S, ABSENT),
    ("BugRepFile", S, "bugreport.txt"), ("AppendBugReps", B, True),
    ("BugRepFileSize", I, 500000), ("NoDupExcepts", B, True), ("NoDupFreezes", B, True),
    ("DupExceptDef", I, 1), ("DupFreezeDef", I, 2),
    ("ListThreads", B, True), ("CpuRegs", B, True), ("StackDump", B, True),
    ("ShowDisAsm", B, True), ("HideUglyItems", B, False), ("ShowRelAddrs", B, True),
    ("ShowRelLines", B, True), ("FormatDisAsm", B, False), ("LimitDisAsm", I, 50),
    ("Plugins", S, "modules|processes|hardware"),
    ("F1Classes", S, "EDBEditError"), ("F2Classes", S, ""),
]
for prefix, no_values, show, assis in (("F1", True, 3, ""), ("F2", False, 0, ""),
                                       ("Gn", False, 0, "")):
    TABLE += [(prefix + "NoBugRep", B, no_values), (prefix + "NoScrShot", B, no_values),
              (prefix + "NoHandlers", B, no_values), (prefix + "NoSuspend", B, no_values),
              (prefix + "ShowCfg", I, show), (prefix + "Assis", S, assis)]
TABLE += [
    ("Assistant1", S, "SendAssistant|Send Assistant|ContactForm|DetailsForm|ScrShotForm"),
    ("Assistant2", S, "SaveAssistant|Save Assistant|ContactForm|DetailsForm"),
    ("Assistant3", S, "PrintAssistant|Print Assistant|ContactForm|DetailsForm"),
    ("TitleBar", S, "%appname%"),
    ("ExceptMsg", S, "An error occurred in the application."),
    ("FrozenMsg", S, "The application seems to be frozen."),
    ("BitFaultMsg", S, 'The file "%modname%" seems to be corrupt!'),
    ("SendBtnTxt", S, "send bug report"), ("SaveBtnTxt", S, "save bug report"),
    ("PrintBtnTxt", S, "print bug report"), ("ShowBtnTxt", S, "show bug report"),
    ("ContinueBtnTxt", S, "continue application"), ("RestartBtnTxt", S, "restart application"),
    ("CloseBtnTxt", S, "close application"), ("OkBtnTxt", S, "&OK"),
    ("DetailsBtnTxt", S, "&Details"), ("PlWaitTitle", S, "Information"),
    ("PlWaitText", S, "Please wait a moment..."), ("MailSubj", S, "bug report"),
    ("MailBody", S, "please find the bug report attached"),
    ("SendBoxTitle", S, "Sending bug report..."), ("PrepAttMsg", S, "Preparing attachments..."),
    ("MxLookMsg", S, "Searching for mail server..."), ("ConnMsg", S, "Connecting to server..."),
    ("AuthMsg", S, "Authentication..."), ("SendMailMsg", S, "Sending mail..."),
    ("FieldMsg", S, "Setting fields..."), ("SendAttMsg", S, "Sending attachments..."),
    ("SendFinalMsg", S, "Finalizing..."),
    ("SendFailMsg", S, "Sorry, sending the bug report didn't work."),
    ("MinDebugInfo", B, ABSENT), ("VersionVar", I, ABSENT),
]


def counted(text):
    data = text.encode("ascii")
    return struct.pack("<B", len(data)) + data


def value_bytes(kind, value):
    if kind == B:
        return bytes([9 if value else 8])
    if kind == I:
        for type_byte, fmt in ((2, "<b"), (3, "<h"), (4, "<i")):
            try:
                return bytes([type_byte]) + struct.pack(fmt, value)
            except struct.error:
                continue
        raise ValueError(value)
    data = value.encode("ascii")
    if len(data) <= 255:
        return bytes([6, len(data)]) + data
    return bytes([12]) + struct.pack("<I", len(data)) + data


def encode():
    out = b"TPF0" + counted("TQelExcept") + counted("qelExcept")
    for key, kind, value in TABLE:
        if value is not ABSENT:
            out += counted(key) + value_bytes(kind, value)
    return out + b"\0"


def main():
    actual = open(sys.argv[1], "rb").read()
    expected = encode()
    assert len(TABLE) == len({k for k, _, _ in TABLE}), "duplicate key"
    configured = sum(1 for _, _, v in TABLE if v is not ABSENT)
    if actual != expected:
        at = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b),
                  min(len(actual), len(expected)))
        print(f"stream differs at byte {at}: {actual[at:at + 24]!r} != {expected[at:at + 24]!r}")
        return 1
    print(f"{len(TABLE)} keys, {configured} configured, stream matches")
    return 0


if __name__ == "__main__":
    sys.exit(main())
