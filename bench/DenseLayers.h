#pragma once

#include "engine/DocumentProject.h"
#include "engine/ImageModes.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <functional>
#include <memory>
#include <string>

// A fresh engine state with a project of `count` layers on a 2400 × 2400 custom sheet (12 × 12
// cells of 200), every pixel of layer i set to pixel(p, i): no layer is left transparent.
inline TVLProject& makeDenseLayers(const std::string& programFolder, int count,
                                   const std::function<TColor32(std::size_t, int)>& pixel) {
    initGlobals(programFolder);
    applyGeometry(customGeometry(12, 12, {200, 200}));
    Vars& v = vars();
    v.services.appSettings.imageMode = imCustom;
    v.services.appSettings.createSampleLayers = false;
    v.doc.selectedSubImages.assign(144, '0');
    v.doc.project = newDocumentProject(v);
    TVLProject& project = *v.doc.project;
    while (project.count() < count) {
        project.addLayer("Layer", true, true, false);
    }
    for (int i = 0; i < project.count(); ++i) {
        Bitmap32& image = project.layer(i).image;
        for (std::size_t p = 0; p < image.pixelCount(); ++p) {
            image.bits()[p] = pixel(p, i);
        }
    }
    return project;
}
