/*
 * Gives engine tests fresh global state rooted in a temporary folder, set up in SetUp and freed in
 * TearDown. Helpers store an image mode's geometry and build a new document project from it.
 * FakeClock reports a time the test sets directly.
 */
#pragma once

#include "engine/DocumentProject.h"
#include "engine/ImageModes.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Fresh engine state in a temporary program folder, with the geometry of one image mode.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        initGlobals(folder.path().toStdString() + "/");
    }
    void TearDown() override { freeGlobals(); }

    void useGeometry(const ModeGeometry& g, TImageMode mode) {
        vars().services.appSettings.imageMode = mode;
        applyGeometry(g);
    }

    TVLProject& newProject(const ModeGeometry& g, TImageMode mode, bool samples) {
        // The geometry and the sample-layer flag must be in vars() before newDocumentProject,
        // which is handed that same state.
        useGeometry(g, mode);
        vars().services.appSettings.createSampleLayers = samples;
        vars().doc.project = newDocumentProject(vars());
        return *vars().doc.project;
    }
    TVLProject& newProject(TImageMode mode, bool samples = true) {
        return newProject(geometryOfMode(mode), mode, samples);
    }

    QTemporaryDir folder;
};

class FakeClock final : public Clock {
public:
    std::int64_t nowMs() const override { return now; }
    std::int64_t now = 1'000'000;
};
