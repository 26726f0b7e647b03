#pragma once

// Every key of the crash reporter's settings, in the order of the settings stream.
//   QE_KEY(Name, Access, Kind, Default) for keys with a built-in default,
//   QE_KEY_ND(Name, Access, Kind) for the four without one.
// Access: RW getter and setter, RO getter only, BY_NAME no accessor of its own (read by name or
// through a dedicated method). Kind: Bool, Int, Str.
#define QE_SETTING_KEYS(QE_KEY, QE_KEY_ND)                                                         \
    QE_KEY(Enabled, RO, Bool, false)                                                               \
    QE_KEY(NoSettings, RO, Bool, true)                                                             \
    QE_KEY(CheckFileCrc, RO, Bool, true)                                                           \
    QE_KEY(CheckFreeze, RO, Bool, false)                                                           \
    QE_KEY(FreezeTimeout, RO, Int, 60000)                                                          \
    QE_KEY(AutoSave, RW, Bool, true)                                                               \
    QE_KEY(AutoSaveIfNotSent, RW, Bool, true)                                                      \
    QE_KEY(AutoSend, RW, Bool, false)                                                              \
    QE_KEY(AutoSendBox, RW, Bool, false)                                                           \
    QE_KEY(AutoClip, RW, Bool, true)                                                               \
    QE_KEY(PauseThreads, RW, Bool, false)                                                          \
    QE_KEY(PlWaitBox, RW, Bool, true)                                                              \
    QE_KEY(AutoContinue, RW, Bool, false)                                                          \
    QE_KEY(AutoRestart, RW, Int, 0)                                                                \
    QE_KEY(AutoClose, RW, Int, 0)                                                                  \
    QE_KEY(AutoDelay, RW, Int, 60)                                                                 \
    QE_KEY(SendBtnVis, RW, Bool, true)                                                             \
    QE_KEY(SaveBtnVis, RW, Bool, false)                                                            \
    QE_KEY(PrintBtnVis, RW, Bool, false)                                                           \
    QE_KEY(ShowBtnVis, RW, Bool, true)                                                             \
    QE_KEY(ContinueBtnVis, RW, Bool, true)                                                         \
    QE_KEY(RestartBtnVis, RW, Bool, true)                                                          \
    QE_KEY(CloseBtnVis, RW, Bool, true)                                                            \
    QE_KEY(FocusedBtn, RW, Int, 0)                                                                 \
    QE_KEY(SendAssis, RW, Str, "")                                                                 \
    QE_KEY(SaveAssis, RW, Str, "")                                                                 \
    QE_KEY(PrintAssis, RW, Str, "")                                                                \
    QE_KEY(AutoShowBugRep, RW, Bool, false)                                                        \
    QE_KEY(UglyBtns, RW, Bool, false)                                                              \
    QE_KEY(MailAddr, RW, Str, "")                                                                  \
    QE_KEY(SendInBackgr, RW, Bool, true)                                                           \
    QE_KEY(MailAsSmtpServer, RW, Bool, false)                                                      \
    QE_KEY(MailAsSmtpClient, RW, Bool, false)                                                      \
    QE_KEY(UploadViaHttp, RW, Bool, false)                                                         \
    QE_KEY(MailViaMapi, RW, Bool, true)                                                            \
    QE_KEY(MailViaMailto, RW, Bool, true)                                                          \
    QE_KEY(SmtpServer, RW, Str, "")                                                                \
    QE_KEY(SmtpAccount, RW, Str, "")                                                               \
    QE_KEY(SmtpPort, RW, Int, 25)                                                                  \
    QE_KEY(SmtpPassword, RW, Str, "")                                                              \
    QE_KEY(HttpServer, RW, Str, "")                                                                \
    QE_KEY(HttpAccount, RW, Str, "")                                                               \
    QE_KEY(HttpPort, RW, Int, 80)                                                                  \
    QE_KEY(HttpPassword, RW, Str, "")                                                              \
    QE_KEY(AttachBugRep, RW, Bool, true)                                                           \
    QE_KEY(AttachBugRepFile, RW, Bool, true)                                                       \
    QE_KEY(DelBugRepFile, RW, Bool, true)                                                          \
    QE_KEY(BugRepSendAs, RW, Str, "bugreport.txt")                                                 \
    QE_KEY(BugRepZip, RW, Str, "")                                                                 \
    QE_KEY(ScrShotDepth, RW, Int, 0)                                                               \
    QE_KEY(ScrShotAppOnly, RW, Bool, true)                                                         \
    QE_KEY(ScrShotSendAs, RW, Str, "screenshot.png")                                               \
    QE_KEY(ScrShotZip, RW, Str, "")                                                                \
    QE_KEY(AddAttachs, BY_NAME, Str, "")                                                           \
    QE_KEY(MailFrom, RW, Str, "")                                                                  \
    QE_KEY(AddFields, BY_NAME, Str, "")                                                            \
    QE_KEY(BugRepFile, RW, Str, "bugreport.txt")                                                   \
    QE_KEY(AppendBugReps, RW, Bool, true)                                                          \
    QE_KEY(BugRepFileSize, RW, Int, 100000)                                                        \
    QE_KEY(NoDupExcepts, RW, Bool, true)                                                           \
    QE_KEY(NoDupFreezes, RW, Bool, true)                                                           \
    QE_KEY(DupExceptDef, RW, Int, 1)                                                               \
    QE_KEY(DupFreezeDef, RW, Int, 2)                                                               \
    QE_KEY(ListThreads, RW, Bool, true)                                                            \
    QE_KEY(CpuRegs, RW, Bool, true)                                                                \
    QE_KEY(StackDump, RW, Bool, true)                                                              \
    QE_KEY(ShowDisAsm, RW, Bool, true)                                                             \
    QE_KEY(HideUglyItems, RW, Bool, false)                                                         \
    QE_KEY(ShowRelAddrs, RW, Bool, true)                                                           \
    QE_KEY(ShowRelLines, RW, Bool, true)                                                           \
    QE_KEY(FormatDisAsm, RW, Bool, false)                                                          \
    QE_KEY(LimitDisAsm, RW, Int, 5)                                                                \
    QE_KEY(Plugins, BY_NAME, Str, "modules|processes|hardware")                                    \
    QE_KEY(F1Classes, RW, Str, "")                                                                 \
    QE_KEY(F2Classes, RW, Str, "")                                                                 \
    QE_KEY(F1NoBugRep, RW, Bool, false)                                                            \
    QE_KEY(F1NoScrShot, RW, Bool, false)                                                           \
    QE_KEY(F1NoHandlers, RW, Bool, false)                                                          \
    QE_KEY(F1NoSuspend, RW, Bool, false)                                                           \
    QE_KEY(F1ShowCfg, RW, Int, 0)                                                                  \
    QE_KEY(F1Assis, RW, Str, "")                                                                   \
    QE_KEY(F2NoBugRep, RW, Bool, false)                                                            \
    QE_KEY(F2NoScrShot, RW, Bool, false)                                                           \
    QE_KEY(F2NoHandlers, RW, Bool, false)                                                          \
    QE_KEY(F2NoSuspend, RW, Bool, false)                                                           \
    QE_KEY(F2ShowCfg, RW, Int, 0)                                                                  \
    QE_KEY(F2Assis, RW, Str, "")                                                                   \
    QE_KEY(GnNoBugRep, RW, Bool, false)                                                            \
    QE_KEY(GnNoScrShot, RW, Bool, false)                                                           \
    QE_KEY(GnNoHandlers, RW, Bool, false)                                                          \
    QE_KEY(GnNoSuspend, RW, Bool, false)                                                           \
    QE_KEY(GnShowCfg, RW, Int, 0)                                                                  \
    QE_KEY(GnAssis, RW, Str, "")                                                                   \
    QE_KEY_ND(Assistant1, BY_NAME, Str)                                                            \
    QE_KEY_ND(Assistant2, BY_NAME, Str)                                                            \
    QE_KEY_ND(Assistant3, BY_NAME, Str)                                                            \
    QE_KEY(TitleBar, RW, Str, "%appname%")                                                         \
    QE_KEY(ExceptMsg, RW, Str, "An error occurred in the application.")                            \
    QE_KEY(FrozenMsg, RW, Str, "The application seems to be frozen.")                              \
    QE_KEY(BitFaultMsg, RW, Str, "The file \"%modname%\" seems to be corrupt!")                    \
    QE_KEY(SendBtnTxt, RW, Str, "send bug report")                                                 \
    QE_KEY(SaveBtnTxt, RW, Str, "save bug report")                                                 \
    QE_KEY(PrintBtnTxt, RW, Str, "print bug report")                                               \
    QE_KEY(ShowBtnTxt, RW, Str, "show bug report")                                                 \
    QE_KEY(ContinueBtnTxt, RW, Str, "continue bug report")                                         \
    QE_KEY(RestartBtnTxt, RW, Str, "restart bug report")                                           \
    QE_KEY(CloseBtnTxt, RW, Str, "close bug report")                                               \
    QE_KEY(OkBtnTxt, RW, Str, "&OK")                                                               \
    QE_KEY(DetailsBtnTxt, RW, Str, "&Details")                                                     \
    QE_KEY(PlWaitTitle, RW, Str, "Information")                                                    \
    QE_KEY(PlWaitText, RW, Str, "Please wait a moment...")                                         \
    QE_KEY(MailSubj, RW, Str, "bug report")                                                        \
    QE_KEY(MailBody, RW, Str, "please find the bug report attached")                               \
    QE_KEY(SendBoxTitle, RW, Str, "Sending bug report...")                                         \
    QE_KEY(PrepAttMsg, RW, Str, "Prepare attachments...")                                          \
    QE_KEY(MxLookMsg, RW, Str, "Searching for mail server...")                                     \
    QE_KEY(ConnMsg, RW, Str, "Connecting to server...")                                            \
    QE_KEY(AuthMsg, RW, Str, "Authentication...")                                                  \
    QE_KEY(SendMailMsg, RW, Str, "Sending mail...")                                                \
    QE_KEY(FieldMsg, RW, Str, "Setting fields...")                                                 \
    QE_KEY(SendAttMsg, RW, Str, "Sending attachments...")                                          \
    QE_KEY(SendFinalMsg, RW, Str, "Finalizing...")                                                 \
    QE_KEY(SendFailMsg, RW, Str, "Sorry, sending the bug report didn't work.")                     \
    QE_KEY_ND(MinDebugInfo, BY_NAME, Bool)                                                         \
    QE_KEY(VersionVar, BY_NAME, Int, 0)
