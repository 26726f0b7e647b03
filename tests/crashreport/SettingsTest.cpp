/*
 * Tests the settings layer that answers per-module configuration: the built-in defaults, the
 * settings compiled into the test program, and settings registered for made-up module handles. A
 * key is looked up in the module's own table, then in the main settings, then in the built-in
 * defaults; writes go to a record shared by every settings object of the same module unless the
 * object is a private copy. Further tests cover plugin lists, enciphered passwords, assistants and
 * the values they carry over, reloading, version text and concurrent use. The fixture unregisters
 * moduleA and moduleB after each test so one test's resource does not reach the next.
 */
#include "../toolkit/OutsideTools.h"
#include "SettingsStream.h"
#include "crashreport/settings/BuiltInSettings.h"
#include "crashreport/settings/Placeholders.h"
#include "crashreport/settings/ProgramSettingsResource.h"
#include "crashreport/settings/QESettings.h"
#include "crashreport/settings/StoredPassword.h"
#include "crashreport/system/ReportPaths.h"
#include "crashreport/system/ReporterSystem.h"
#include "crashreport/toolkit/files/QelCrypt.h"

#include <QTemporaryDir>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Module handles of made-up modules: never page aligned, so never a real load bias.
constexpr std::uintptr_t moduleA = 0x11;
constexpr std::uintptr_t moduleB = 0x23;
constexpr std::uintptr_t moduleWithoutResource = 0x35;

class ModuleSettings : public ::testing::Test {
protected:
    void TearDown() override {
        UnregisterSettingsResource(moduleA);
        UnregisterSettingsResource(moduleB);
    }
};

// Exposes the private copy that an exception object holds.
class PrivateSettings : public TIQESettings {
public:
    // Uses the PrivateCopy constructor, whose writes stay in this object and do not reach the
    // shared record of its module.
    explicit PrivateSettings(const TIQESettings& source) : TIQESettings(source, PrivateCopy{}) {}
};

TEST(BuiltInSettings, TableHoldsEveryKeyButFourInOrder) {
    const auto table = BuiltInSettings();
    // Holds 121 built-in entries from Enabled to VersionVar; the four keys named below have no
    // built-in default.
    ASSERT_EQ(table.size(), 121u);
    EXPECT_STREQ(table.front().name, "Enabled");
    EXPECT_STREQ(table.back().name, "VersionVar");
    for (const char* missing : {"Assistant1", "Assistant2", "Assistant3", "MinDebugInfo"}) {
        EXPECT_EQ(FindBuiltInSetting(missing), nullptr) << missing;
    }
    // A freeze is a minute without reply, not 60 ms.
    EXPECT_EQ(FindBuiltInSetting("FreezeTimeout")->intValue, 60000);
    EXPECT_EQ(FindBuiltInSetting("DupFreezeDef")->intValue, 2);
    EXPECT_FALSE(FindBuiltInSetting("SaveBtnVis")->boolValue);
    EXPECT_STREQ(FindBuiltInSetting("PrepAttMsg")->stringValue, "Prepare attachments...");
}

TEST(ProgramSettings, CompiledInTableAnswersWithConfiguredValues) {
    const std::shared_ptr<TIQESettings> main = GetMainSettings();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->Module(), ProgramModuleHandle());
    EXPECT_TRUE(main->IsValid());
    EXPECT_TRUE(main->GetEnabled());
    EXPECT_FALSE(main->GetNoSettings());
    EXPECT_EQ(main->GetFreezeTimeout(), 60000);
    EXPECT_EQ(main->GetBugRepFileSize(), 500000);
    EXPECT_EQ(main->GetDupExceptDef(), 1);
    EXPECT_EQ(main->GetFocusedBtn(), 0);
    EXPECT_EQ(main->GetAutoDelay(), 60); // not configured: the built-in default
    EXPECT_EQ(main->GetMailFrom(), "");
    EXPECT_FALSE(main->GetMinDebugInfo());
    // Both expected texts are built from the program's file name at run time.
    EXPECT_EQ(main->GetBitFaultMsg(),
              "The file \"" + ExtractName(ProgramFilePath()) + "\" seems to be corrupt!");
    EXPECT_EQ(main->GetTitleBar(), ExtractName(ProgramFilePath()));
    EXPECT_EQ(main->GetCloseBtnTxt(), "close application");
    EXPECT_EQ(main->GetString("Plugins"), "modules|processes|hardware");
    EXPECT_EQ(main->GetMailAddr(), "support@tamberly3000.example");
}

// The bytes must equal what a separate encoder, written from the format and key tables, makes.
TEST(ProgramSettings, CompiledInBytesMatchAnOutsideEncoder) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("settings.bin").toStdString();
    const std::string_view bytes = ProgramSettingsResource();
    // The bytes go to a temporary file so the script can read them; its one-line summary, newline
    // included, must match exactly.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    const std::string out = runTool(
        pythonPath(), {TAMBERLY_TEST_SCRIPTS "/check_settings.py", QString::fromStdString(path)});
    EXPECT_EQ(out, "125 keys, 120 configured, stream matches\n");
}

TEST_F(ModuleSettings, KeysFallBackToTheMainSettingsThenToTheDefaults) {
    RegisterSettingsResource(moduleA, SettingsStream()
                                          .Bool("NoSettings", false)
                                          .Int8("DupExceptDef", 1)
                                          .Int8("SmtpPort", 25)
                                          .Short("MailAddr", "")
                                          .Short("ExceptMsg", "Crash in %modname%: %exceptMsg%")
                                          .End());
    auto settings = std::make_shared<TIQESettings>(moduleA, true);
    EXPECT_TRUE(settings->IsValid());
    EXPECT_EQ(settings->GetDupExceptDef(), 1);
    EXPECT_EQ(settings->GetMailAddr(), "");          // own empty text
    EXPECT_TRUE(settings->GetMailViaMapi());         // main's configured true
    EXPECT_EQ(settings->GetScrShotDepth(), 8);       // main's configured 8
    EXPECT_EQ(settings->GetAutoDelay(), 60);         // nobody's: built in
    EXPECT_EQ(settings->GetString("NoSuchKey"), ""); // not even built in
    // On loading, %modname% is filled in and becomes empty for this made-up handle, while
    // %exceptMsg% is left for later.
    EXPECT_EQ(settings->GetExceptMsg(), "Crash in : %exceptMsg%");

    // A Boolean write to an Integer key is refused, and the stored 25 is kept.
    EXPECT_FALSE(settings->SetBool("SmtpPort", true));
    EXPECT_EQ(settings->GetSmtpPort(), 25);
    EXPECT_TRUE(settings->SetSmtpPort(587));
    EXPECT_TRUE(settings->SetMailFrom("me@example.org")); // appended with the setter's kind
    // A new object for the same module sees both writes, so they went to the module's shared
    // record, while the main settings keep their own SmtpPort.
    auto sameModule = std::make_shared<TIQESettings>(moduleA, true);
    EXPECT_EQ(sameModule->GetSmtpPort(), 587);
    EXPECT_EQ(sameModule->GetMailFrom(), "me@example.org");
    EXPECT_EQ(GetMainSettings()->GetSmtpPort(), 25);
}

TEST_F(ModuleSettings, WrongHeaderAndMissingResource) {
    // A stream with a foreign header still makes the settings valid, but every key then falls back
    // to the main settings or the defaults.
    RegisterSettingsResource(moduleA, "TPF0 not the reporter's" + SettingsStream("").End());
    auto wrongHeader = std::make_shared<TIQESettings>(moduleA, true);
    EXPECT_TRUE(wrongHeader->IsValid());
    EXPECT_EQ(wrongHeader->GetFreezeTimeout(), 60000);
    EXPECT_EQ(wrongHeader->GetSendAssis(), "SendAssistant");

    // With no resource at all the object is invalid and refuses writes, yet reads still fall back,
    // and GetModuleSettings still returns an object for that handle.
    auto none = std::make_shared<TIQESettings>(moduleWithoutResource, true);
    EXPECT_FALSE(none->IsValid());
    EXPECT_FALSE(none->SetAutoSend(true));
    EXPECT_FALSE(none->SetString("Anything", "x"));
    EXPECT_TRUE(none->GetEnabled());
    EXPECT_EQ(GetModuleSettings(moduleWithoutResource)->Module(), moduleWithoutResource);
}

TEST_F(ModuleSettings, ModuleThatSaysNoSettingsGetsTheMainSettings) {
    RegisterSettingsResource(moduleA, SettingsStream().Bool("NoSettings", true).End());
    RegisterSettingsResource(moduleB, SettingsStream().Bool("NoSettings", false).End());
    // A module whose own NoSettings is true is answered by the main settings, as is handle 0.
    EXPECT_EQ(GetModuleSettings(moduleA)->Module(), ProgramModuleHandle());
    EXPECT_EQ(GetModuleSettings(moduleB)->Module(), moduleB);
    EXPECT_EQ(GetModuleSettings(0)->Module(), ProgramModuleHandle());
    EXPECT_EQ(MainSettingsModule(), ProgramModuleHandle());
    // Code of the test program itself answers with the main settings.
    EXPECT_EQ(GetCallerSettings()->Module(), ProgramModuleHandle());
    EXPECT_EQ(GetFrameSettings(0)->Module(), ProgramModuleHandle());
}

TEST_F(ModuleSettings, PrivateCopyKeepsItsWritesToItself) {
    RegisterSettingsResource(moduleA, SettingsStream().Bool("PauseThreads", false).End());
    auto shared = std::make_shared<TIQESettings>(moduleA, true);
    PrivateSettings copy(*shared);
    EXPECT_TRUE(copy.SetPauseThreads(true));
    // AutoShowBugRep is absent from the module's stream, yet the copy accepts the write.
    EXPECT_TRUE(copy.SetAutoShowBugRep(true));
    EXPECT_TRUE(copy.GetPauseThreads());
    EXPECT_FALSE(shared->GetPauseThreads());
    EXPECT_FALSE(shared->GetAutoShowBugRep());
    // A fresh object of the same module also reads false, so the copy's writes never reached the
    // shared record.
    EXPECT_FALSE(std::make_shared<TIQESettings>(moduleA, true)->GetPauseThreads());
}

TEST_F(ModuleSettings, PluginsSwitchWithoutRegardToCase) {
    struct Case {
        std::string list;
        std::string name;
        bool enabled;
        std::string result;
    };
    // The list is separated by '|'; names match without regard to case, disabling removes every
    // match ("x|x|y" leaves "y"), enabling an absent name appends it, and a partial name such as
    // "modul" matches nothing.
    const Case cases[] = {
        {"modules|processes|hardware", "HARDWARE", false, "modules|processes"},
        {"modules|processes|hardware", "modules", true, "modules|processes|hardware"},
        {"modules|processes|hardware", "Processes", false, "modules|hardware"},
        {"hardware", "hardware", false, ""},
        {"x|x|y", "x", false, "y"},
        {"", "modules", true, "modules"},
        {"modules", "disks", true, "modules|disks"},
        {"modules", "modul", false, "modules"},
    };
    for (const Case& c : cases) {
        // The resource is registered again for each case and read by a new object, so each case
        // starts from its own list.
        RegisterSettingsResource(moduleA, SettingsStream().Short("Plugins", c.list).End());
        auto settings = std::make_shared<TIQESettings>(moduleA, true);
        EXPECT_TRUE(settings->SetPluginEnabled(c.name, c.enabled));
        EXPECT_EQ(settings->GetString("Plugins"), c.result) << c.list << " " << c.name;
        EXPECT_EQ(settings->IsPluginEnabled(c.name), c.enabled);
    }
}

TEST_F(ModuleSettings, StoredPasswordsAreDecipheredOnLoading) {
    // The password is enciphered with the server and account names and then Base64 encoded, the
    // form in which the resource holds it.
    const std::string stored =
        Base64Encode(EncipherSetting("pa55 word", "smtp.example.org", "crash"));
    RegisterSettingsResource(moduleA, SettingsStream()
                                          .Short("SmtpServer", "smtp.example.org")
                                          .Short("SmtpAccount", "crash")
                                          .Short("SmtpPassword", stored)
                                          .Short("HttpPassword", "")
                                          .End());
    auto settings = std::make_shared<TIQESettings>(moduleA, true);
    EXPECT_EQ(settings->GetSmtpPassword(), "pa55 word");
    EXPECT_EQ(settings->GetHttpPassword(), "");
    // Deciphering with another account does not give the text back, so the account name affects
    // the result.
    EXPECT_NE(DecipherSetting(Base64Decode(stored), "smtp.example.org", "other"), "pa55 word");
}

// Shows assistants nowhere: records each request and answers with the pages as a user left
// them.
class RecordingBridge {
public:
    // The lambda captures this, so a RecordingBridge must stay where it was made; a copy would
    // keep recording into the original's requests.
    explicit RecordingBridge(AssistantAnswer answer)
        : bridge{[this, answer](const AssistantRequest& request, AssistantException*) {
              requests.push_back(request);
              return answer;
          }} {}

    AssistantBridge bridge;
    std::vector<AssistantRequest> requests;
};

TEST_F(ModuleSettings, AssistantDefinitionsAndTheBridge) {
    RegisterSettingsResource(moduleA, SettingsStream().Int8("ScrShotDepth", 0).End());
    auto noScreenshot = std::make_shared<TIQESettings>(moduleA, true);
    const auto main = GetMainSettings();

    // Assistant names match without regard to case; "Send" below shows that a prefix is not
    // enough.
    const auto send = main->FindAssistantDefinition("sendASSISTANT");
    ASSERT_TRUE(send);
    EXPECT_EQ(send->title, "Send Assistant");
    EXPECT_EQ(send->forms, (std::vector<std::string>{"ContactForm", "DetailsForm", "ScrShotForm"}));
    // With ScrShotDepth 0, this module's SendAssistant leaves out ScrShotForm.
    EXPECT_EQ(noScreenshot->FindAssistantDefinition("SendAssistant")->forms,
              (std::vector<std::string>{"ContactForm", "DetailsForm"}));
    EXPECT_EQ(main->FindAssistantDefinition("PrintAssistant")->title, "Print Assistant");
    EXPECT_FALSE(main->FindAssistantDefinition("Send"));

    // Without a bridge no assistant is made; with one, the bridge is called only when ShowModal
    // runs.
    EXPECT_EQ(main->GetAssistant("SendAssistant", {}), nullptr) << "nothing can show it";
    RecordingBridge shown({NVResultCancel, {}});
    const auto save = noScreenshot->GetAssistant("SaveAssistant", shown.bridge);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(main->GetAssistant("Unknown", shown.bridge), nullptr);
    EXPECT_TRUE(shown.requests.empty()) << "made, not shown yet";
    EXPECT_EQ(save->ShowModal(), NVResultCancel);
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_EQ(shown.requests[0].title, "Save Assistant");
    EXPECT_EQ(shown.requests[0].forms, (std::vector<std::string>{"ContactForm", "DetailsForm"}));
    EXPECT_TRUE(shown.requests[0].values.empty()) << "no assistant finished before";
}

// What one assistant left is what the next one of the same settings opens with: only pages
// left with Continue count, an empty edit removes its value, check boxes keep "+" and "-".
TEST_F(ModuleSettings, AssistantValuesCarryOverToTheNextAssistant) {
    RegisterSettingsResource(moduleA, SettingsStream().Int8("ScrShotDepth", 8).End());
    auto settings = std::make_shared<TIQESettings>(moduleA, true);
    const auto item = [](const char* page, int result, const char* name, bool check,
                         const char* value) {
        return AssistantItemOutcome{page, result, name, check, value, "", false};
    };
    // The outcome trims " Pat " to "Pat", and drops DetailsMemo because its page was left with
    // Skip rather than Continue.
    RecordingBridge bridge({NVResultContinue,
                            {item("ContactForm", NVResultContinue, "NameEdit", false, " Pat "),
                             item("ContactForm", NVResultContinue, "MemCheck", true, "-"),
                             item("DetailsForm", NVResultSkip, "DetailsMemo", false, "skipped"),
                             item("ScrShotForm", NVResultContinue, "AttachCheck", true, "+")}});
    const auto first = settings->GetAssistant("SendAssistant", bridge.bridge);
    ASSERT_EQ(first->ShowModal(), NVResultContinue);
    EXPECT_EQ(settings->AssistantValues(), nullptr) << "stored only when asked";
    settings->StoreAssistantOutput(*first);
    // A later assistant of the same settings opens with the stored values, whatever its kind.
    EXPECT_EQ(settings->GetAssistant("SaveAssistant", bridge.bridge)->Values(),
              (AssistantItemValues{{"NameEdit", "Pat"}, {"MemCheck", "-"}, {"AttachCheck", "+"}}));

    // Leaving NameEdit empty with Continue removes that value, while the other values stay.
    RecordingBridge nameCleared(
        {NVResultContinue, {item("ContactForm", NVResultContinue, "NameEdit", false, "")}});
    const auto second = settings->GetAssistant("SaveAssistant", nameCleared.bridge);
    second->ShowModal();
    settings->StoreAssistantOutput(*second);
    EXPECT_EQ(settings->GetAssistant("PrintAssistant", nameCleared.bridge)->Values(),
              (AssistantItemValues{{"MemCheck", "-"}, {"AttachCheck", "+"}}));
    EXPECT_EQ(std::make_shared<TIQESettings>(moduleA, true)->AssistantValues(), nullptr)
        << "values stay with their settings object";
}

TEST_F(ModuleSettings, ReloadReadsTheResourceAgain) {
    RegisterSettingsResource(moduleA, SettingsStream().Int16("LimitDisAsm", 20).End());
    auto settings = std::make_shared<TIQESettings>(moduleA, true);
    // The write reaches the shared record, and Reload replaces it with the resource's 20 again.
    settings->SetLimitDisAsm(30);
    settings->Reload();
    EXPECT_EQ(settings->GetLimitDisAsm(), 20);
}

TEST_F(ModuleSettings, VersionTextComesFromTheModulesImage) {
    static const char versionText[] = "3.1.4 beta";
    // The handle is placed 0x101 bytes before versionText, so the VersionVar offset of 0x101
    // points at the text; the version is read at handle plus offset.
    const std::uintptr_t module = reinterpret_cast<std::uintptr_t>(versionText) - 0x101;
    RegisterSettingsResource(module, SettingsStream().Int16("VersionVar", 0x101).End());
    EXPECT_EQ(GetModuleSettings(module)->GetVersionText(), "3.1.4 beta");
    std::string text = "%modversion% of %appversion%";
    ExpandPlaceholders(module, text, "", "", "");
    EXPECT_EQ(text, "3.1.4 beta of 3.0.0.0");
    // The fixture does not remove this handle, so it is unregistered here.
    UnregisterSettingsResource(module);
    // Without its own VersionVar a module borrows no offset from the main settings.
    EXPECT_EQ(std::make_shared<TIQESettings>(moduleWithoutResource, true)->GetVersionText(), "");
}

// Settings objects come and go on several threads while others write and reload.
TEST_F(ModuleSettings, RecordsAreSharedSafelyBetweenThreads) {
    RegisterSettingsResource(moduleA, SettingsStream().Int16("LimitDisAsm", 20).End());
    std::vector<std::thread> threads;
    std::atomic<int> wrongReads = 0;
    // Thread 0 reloads while threads 1 to 3 each write 100 + t; a read must be the resource's 20
    // or one of 101 to 103, and anything else counts as wrong.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                auto settings = std::make_shared<TIQESettings>(moduleA, true);
                if (t == 0) {
                    settings->Reload();
                } else {
                    settings->SetLimitDisAsm(100 + t);
                }
                const int value = settings->GetLimitDisAsm();
                if (value != 20 && (value < 101 || value > 103)) {
                    ++wrongReads;
                }
                (void)GetModuleSettings(moduleA)->GetTitleBar();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrongReads, 0);
}

} // namespace
