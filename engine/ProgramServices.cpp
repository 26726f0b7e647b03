#include "engine/ProgramServices.h"

#include "engine/Hashes.h"
#include "engine/NullEnginePrompts.h"
#include "engine/NullEngineView.h"
#include "engine/ProgramFolder.h"

namespace {

EngineView& silentView() {
    static NullEngineView view;
    return view;
}

EnginePrompts& cancellingPrompts() {
    static NullEnginePrompts prompts;
    return prompts;
}

} // namespace

ProgramServices::ProgramServices()
    : clock(std::make_shared<SteadyClock>()), view(&silentView()), prompts(&cancellingPrompts()) {}

void ProgramServices::setView(EngineView* windows) {
    view = windows ? windows : &silentView();
}

void ProgramServices::setPrompts(EnginePrompts* windows) {
    prompts = windows ? windows : &cancellingPrompts();
}

// Reading the whole program file costs tens of milliseconds, so only an upload that sends the
// digest pays for it, and once.
const std::string& programMd5() {
    static const std::string digest = FileMd5Hex(programFilePath());
    return digest;
}
