/*
 * Checks that saving a form stores its placement in the settings plus one layout record per
 * component, kept to the fields of its kind, and that loading gives them back. FakeForm hands its
 * FakeComponents over in the order they were added. Both fakes count applied placements and
 * layouts, so an untouched component can be told from one given an empty record. Each test uses
 * its own temporary folder.
 */
#include "app/SettingsLayout.h"

#include "engine/Vars.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class FakeComponent final : public LayoutComponent {
public:
    FakeComponent(std::string name, LayoutKind kind, TLayoutRecord layout = {})
        : name_(std::move(name)), kind_(kind), layout_(std::move(layout)) {}

    std::string name() const override { return name_; }
    LayoutKind kind() const override { return kind_; }
    TLayoutRecord layout() const override { return layout_; }
    void applyLayout(const TLayoutRecord& layout) override {
        layout_ = layout;
        ++applied;
    }

    // Stays 0 when loading finds no record for this name, which tells 'left alone' apart from 'set
    // to an empty record'.
    int applied = 0;

private:
    std::string name_;
    LayoutKind kind_;
    TLayoutRecord layout_;
};

class FakeForm final : public LayoutForm {
public:
    explicit FakeForm(std::string name) : name_(std::move(name)) {}

    std::string name() const override { return name_; }
    WindowPlacement placement() const override { return placement_; }
    void applyPlacement(const WindowPlacement& placement) override {
        placement_ = placement;
        ++placed;
    }
    std::vector<LayoutComponent*> layoutComponents() const override {
        std::vector<LayoutComponent*> all;
        for (const auto& c : components) {
            all.push_back(c.get());
        }
        return all;
    }

    // The reference outlives later adds, because the vector moves only the unique_ptrs, never the
    // components they own.
    FakeComponent& add(std::string name, LayoutKind kind, TLayoutRecord layout = {}) {
        components.push_back(std::make_unique<FakeComponent>(std::move(name), kind, layout));
        return *components.back();
    }

    WindowPlacement placement_;
    int placed = 0;
    std::vector<std::unique_ptr<FakeComponent>> components;

private:
    std::string name_;
};

// Every field set, so that the kinds' masks show.
TLayoutRecord everyField(bool floating) {
    // Each number differs, and name holds a value no component has, so the expected records show
    // which fields each kind kept and that every saved name comes from its component.
    TLayoutRecord r;
    r.left = 1;
    r.top = 2;
    r.width = 3;
    r.height = 4;
    r.floatingX = 5;
    r.floatingY = 6;
    r.floating = floating;
    r.dockName = "TBDock3";
    r.name = "stale name";
    r.dockPosition = 7;
    r.dockRow = 8;
    r.visible = true;
    r.floatingWidth = 9;
    r.clientHeight = 10;
    r.clientWidth = 11;
    r.activePage = "Page";
    return r;
}

class SettingsLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setSettingsDefaults(settings, dir.path().toStdString() + "/");
    }

    std::string file() const { return dir.path().toStdString() + "/" + settingsFileName; }

    std::vector<TLayoutRecord> savedLayouts() const {
        TAppSettings ignored;
        std::vector<TLayoutRecord> layouts;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(loadSettingsFile(file(), ignored, layouts));
        return layouts;
    }

    QTemporaryDir dir;
    TAppSettings settings;
};

TEST_F(SettingsLayoutTest, EachKindStoresItsOwnFieldsInComponentOrder) {
    FakeForm form("Form1");
    form.placement_ = {10, 20, 800, 600, WindowPlacement::maximised};
    form.add("TabbedNotebook1", LayoutKind::TabbedNotebook, everyField(false));
    form.add("TBDock1", LayoutKind::Dock, everyField(false));
    form.add("SpTBXToolWindow1", LayoutKind::ToolWindow, everyField(true));
    form.add("TBToolbar1", LayoutKind::Toolbar, everyField(false));
    saveSettingsAndLayout(form, settings, file());

    EXPECT_EQ(settings.mainFormName, "Form1");
    EXPECT_EQ(settings.windowState, 2);
    EXPECT_EQ(settings.windowWidth, 800);

    // In component order: the notebook keeps only name and activePage, and the dock keeps its name
    // and four bounds. The floating tool window keeps everything but dockName, floatingWidth and
    // activePage. The toolbar keeps everything but the two client sizes and activePage.
    TLayoutRecord notebook;
    notebook.name = "TabbedNotebook1";
    notebook.activePage = "Page";
    TLayoutRecord dock;
    dock.name = "TBDock1";
    dock.left = 1;
    dock.top = 2;
    dock.width = 3;
    dock.height = 4;
    TLayoutRecord toolWindow = everyField(true);
    toolWindow.name = "SpTBXToolWindow1";
    toolWindow.dockName.clear(); // floating
    toolWindow.floatingWidth = 0;
    toolWindow.activePage.clear();
    TLayoutRecord toolbar = everyField(false);
    toolbar.name = "TBToolbar1";
    toolbar.clientHeight = 0;
    toolbar.clientWidth = 0;
    toolbar.activePage.clear();
    EXPECT_EQ(savedLayouts(), (std::vector{notebook, dock, toolWindow, toolbar}));
}

TEST_F(SettingsLayoutTest, ComponentsTakeTheFirstRecordOfTheirName) {
    TLayoutRecord first = fieldsOfKind(LayoutKind::Dock, everyField(false));
    first.name = "TBDock1";
    TLayoutRecord second = first;
    second.width = 999;
    TLayoutRecord orphan = first;
    orphan.name = "TBDock9";
    settings.mainFormName = "Form1";
    settings.windowLeft = 33;
    // An orphan with no component comes first, then two records named TBDock1; the load must take
    // first (width 3), not second (width 999).
    saveSettingsFile(file(), settings, {orphan, first, second});

    FakeForm form("Form1");
    FakeComponent& dock = form.add("TBDock1", LayoutKind::Dock);
    FakeComponent& unsaved = form.add("TBDock2", LayoutKind::Dock, everyField(false));
    TAppSettings loaded;
    ASSERT_TRUE(loadSettingsAndLayout(form, loaded, file()));

    // The placement comes from windowLeft 33 and is applied once. TBDock2 has no record, so it is
    // never applied and keeps its everyField layout.
    EXPECT_EQ(form.placed, 1);
    EXPECT_EQ(form.placement_.left, 33);
    EXPECT_EQ(dock.layout(), first);
    EXPECT_EQ(unsaved.applied, 0);
    EXPECT_EQ(unsaved.layout(), everyField(false));
}

TEST_F(SettingsLayoutTest, AnotherWindowsFileSetsSettingsButPlacesNothing) {
    FakeForm other("OtherForm");
    other.add("TBDock1", LayoutKind::Dock, everyField(false));
    settings.zoomLevel = 4;
    // The file names OtherForm, so loading it into Form1 takes the settings but neither the
    // placement nor the TBDock1 record.
    saveSettingsAndLayout(other, settings, file());

    FakeForm form("Form1");
    FakeComponent& dock = form.add("TBDock1", LayoutKind::Dock);
    TAppSettings loaded;
    ASSERT_TRUE(loadSettingsAndLayout(form, loaded, file()));
    EXPECT_EQ(loaded.zoomLevel, 4);
    EXPECT_EQ(form.placed, 0);
    EXPECT_EQ(dock.applied, 0);
}

TEST_F(SettingsLayoutTest, MissingFilePlacesNothing) {
    FakeForm form("Form1");
    FakeComponent& dock = form.add("TBDock1", LayoutKind::Dock);
    EXPECT_FALSE(loadSettingsAndLayout(form, settings, file()));
    EXPECT_EQ(form.placed, 0);
    EXPECT_EQ(dock.applied, 0);
}

} // namespace
