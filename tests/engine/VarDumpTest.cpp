/*
 * Checks that a variable dump of a project goes to the program folder under the first unused name
 * and holds a correct checksum. It also checks that a dump into a folder that cannot be written
 * fails and shows an error on the status line. The fixture supplies the project, the program
 * folder and the service settings. An outside Python script confirms each checksum with the
 * service's dump key.
 */
#include "engine/VarDump.h"

#include "EngineFixture.h"
#include "PythonScript.h"

#include <QFile>

class VarDumpTest : public EngineFixture {};

TEST_F(VarDumpTest, DumpsGoToTheFirstFreeNameWithTheirChecksum) {
    TVLProject& p = newProject(imSpriteSheet);
    // The dump reports this value as "Current Layer: 1". Storing history here gives layer 1 two
    // history entries, while layer 0 keeps one, as the expected text shows.
    p.current = 1;
    p.storeLayerHistory(true);
    const auto first = createVarDump(p);
    const auto second = createVarDump(p);
    // Both results must hold a path before they are dereferenced below.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, vars().services.programFolder + "vardump.txt");
    // The second dump does not overwrite the first; it takes the next numbered name.
    EXPECT_EQ(*second, vars().services.programFolder + "vardump1.txt");

    QFile file(QString::fromStdString(*first));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();
    // Lines end in CR LF, and a row of equals signs separates the header from each layer.
    const std::string expectedStart = "SOF\r\n"
                                      "Layer Count: 3\r\n"
                                      "Current Layer: 1 (+1)\r\n"
                                      "========================\r\n"
                                      "Layer: 0 (Layer)\r\n"
                                      "History Count:1\r\n"
                                      "ImageMap (History) Count:1\r\n"
                                      "IconMap (History) Count:1\r\n"
                                      "Current History Pos:0 (+1)\r\n"
                                      "========================\r\n"
                                      "Layer: 1 (Coat)\r\n"
                                      "History Count:2\r\n"
                                      "ImageMap (History) Count:2\r\n"
                                      "IconMap (History) Count:2\r\n"
                                      "Current History Pos:1 (+1)\r\n";
    // Only the opening is compared, so layers after layer 1 are not checked here.
    EXPECT_EQ(text.substr(0, expectedStart.size()), expectedStart);
    // The closing marker and the checksum line only need to appear somewhere in the text.
    EXPECT_NE(text.find("========================\r\nEOF\r\nChecksum: "), std::string::npos);

    // Both files are checked, so the numbered name gets a valid checksum too.
    for (const auto& path : {*first, *second}) {
        const ScriptRun check = runPythonScript(
            "vardump_check.py", {QString::fromStdString(path),
                                 QString::fromStdString(vars().services.service.dumpKey)});
        EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    }
}

TEST_F(VarDumpTest, UnwritableFolderGivesAStatusError) {
    TVLProject& p = newProject(imSpriteSheet);
    // The trailing slash matters because the dump's name is joined directly to this folder string.
    vars().services.programFolder = folder.filePath("no such folder/").toStdString();
    // Failure gives an empty result rather than a path, and leaves the fixed error text on the
    // status line.
    EXPECT_FALSE(createVarDump(p));
    EXPECT_EQ(vars().services.statusLine.look().text, varDumpErrorText);
}
