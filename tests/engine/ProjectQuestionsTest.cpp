/*
 * Tests askSaveWork and deleteCurrentLayer against scripted answers. SetUp installs SaveAsPrompts
 * as the engine's prompts; it records each question, returns the scripted answer and stands in for
 * the Save As command. That command counts its runs and saves only when given a path. Every test
 * starts from a project with one painted cell, so it has unsaved changes.
 */
#include "engine/ProjectQuestions.h"

#include "EditFixture.h"
#include "engine/ProjectFile.h"

#include <QFile>

namespace {

// The Save As command of the main window: cancelled, or saving to `path`.
struct SaveAsPrompts : ScriptedPrompts {
    void runSaveAsCommand() override {
        ++saveAsRuns;
        if (!path.empty()) {
            saveProject(*vars().doc.project, path);
        }
    }
    std::string path;
};

} // namespace

class ProjectQuestionsTest : public EditFixture {
protected:
    void SetUp() override {
        EditFixture::SetUp();
        setEnginePrompts(&saveAs);
        paintCell({1, 0});
        ASSERT_TRUE(vars().doc.project->hasChangedSinceLastSave());
    }
    SaveAsPrompts saveAs;
};

TEST_F(ProjectQuestionsTest, UnchangedWorkNeedsNoQuestion) {
    // Clearing the flag directly makes the project unchanged, so askSaveWork returns true without
    // asking anything.
    vars().doc.project->changed = false;
    EXPECT_TRUE(askSaveWork());
    EXPECT_TRUE(saveAs.questions.empty());
}

TEST_F(ProjectQuestionsTest, AnswersGoOnOnlyWhenNothingIsLost) {
    saveAs.answer = ModalResult::Cancel;
    EXPECT_FALSE(askSaveWork());
    EXPECT_EQ(saveAs.questions, std::vector<std::string>{"Do you want to save your work?"});
    saveAs.answer = ModalResult::None; // the box closed another way
    EXPECT_FALSE(askSaveWork());
    saveAs.answer = ModalResult::No;
    EXPECT_TRUE(askSaveWork());
    // No lets the caller go on without saving, so the project still counts as changed.
    EXPECT_TRUE(vars().doc.project->hasChangedSinceLastSave());
}

TEST_F(ProjectQuestionsTest, YesGoesOnOnlyOnceTheWorkIsSaved) {
    saveAs.answer = ModalResult::Yes;
    // No name yet: Save As runs, and its dialog is cancelled.
    EXPECT_FALSE(askSaveWork());
    EXPECT_EQ(saveAs.saveAsRuns, 1);

    // Save As saves.
    saveAs.path = folder.filePath("work.vlp").toStdString();
    EXPECT_TRUE(askSaveWork());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(saveAs.path)));

    // Saving under its own name fails: the work stays, the error shows.
    paintCell({0, 0});
    vars().doc.project->fileName = folder.filePath("missing/folder/work.vlp").toStdString();
    EXPECT_FALSE(askSaveWork());
    EXPECT_EQ(statusText(), projectSaveErrorText);
    EXPECT_EQ(vars().services.statusLine.look().background, statusErrorColor);
    EXPECT_TRUE(vars().doc.project->hasChangedSinceLastSave());
    // The count stays at 2: a project that has a file name is saved under it without running Save
    // As, and here that save fails.
    EXPECT_EQ(saveAs.saveAsRuns, 2);
}

TEST_F(ProjectQuestionsTest, DeleteLayerOnlyAfterYes) {
    TVLProject& p = *vars().doc.project;
    p.addLayer("Second", true, false, false);
    const int count = p.count();
    saveAs.answer = ModalResult::No;
    deleteCurrentLayer();
    EXPECT_EQ(p.count(), count);
    saveAs.answer = ModalResult::Yes;
    deleteCurrentLayer();
    EXPECT_EQ(p.count(), count - 1);
    EXPECT_EQ(saveAs.questions.back(),
              "Are you sure you want to delete the current Layer? This can not be undone!");
    EXPECT_TRUE(vars().jobs.pending(DeferredJob::LayerList));
    p.current = -1;
    deleteCurrentLayer();
    // Two questions in all, one answered No and one Yes; with current at -1 deleteCurrentLayer
    // asks nothing.
    EXPECT_EQ(saveAs.questions.size(), 2u) << "no layer, no question";
}
