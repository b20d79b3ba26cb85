/*
 * Runs each request against the one loader, the one export handler and at most one export job.
 * Requests that change the shown model first cancel the running job, because its remaining steps
 * would draw from that model. Failures and progress texts from the loader and the handler meet in
 * status(), which passes them to the front end's callback. An export either runs through in one
 * call or is begun once and stepped until it yields a result.
 */
#include "core/Session.h"

#include "character/CharacterModel.h"
#include "core/ExportJob.h"
#include "core/GameFolder.h"

namespace kesto::core {

using tavi::util::Outcome;

Session::Session(const char* logName) : log{logName, 1} {
    // show() has already cancelled by the time the loader calls this, so the cancel here then
    // finds no job and does nothing.
    modelLoader.onModelChanged = [this] {
        // A change the session's requests did not see coming (the loader called directly):
        // the running export's steps would draw a model that is gone.
        cancelExport();
        if (onShownChanged) onShownChanged();
    };
    modelLoader.onStatus = [this](const std::string& text) { status(text); };
    exportHandler.onStatus = [this](const std::string& text) { status(text); };
}

// The body runs before any member is destroyed, so the job is cancelled while the handler and the
// model it borrows still exist.
Session::~Session() { releaseGpuObjects(); }

void Session::releaseGpuObjects() {
    cancelExport();
    modelLoader.unloadModel();
    exportHandler.spriteExporter.release();
}

void Session::status(const std::string& text) {
    if (onStatus) onStatus(text);
}

bool Session::openArchive(const std::string& path) { return kesto::app::openGameArchive(archives, path, log); }

bool Session::loadTables() {
    cancelExport();
    modelLoader.unloadModel();  // it points into the tables about to be replaced
    tablesLoaded = kesto::app::loadGameTables(tables, archives, log);
    modelLoader.hasGameData = tablesLoaded;
    // Set even when loading failed: the address is that of the session's own member and stays the
    // same for its whole life.
    models.database = &tables;
    // Called after the new tables are in place, so that a listener that refills its lists reads
    // those and not the old ones.
    if (onShownChanged) onShownChanged();
    return tablesLoaded;
}

void Session::scanCatalog() { models.scanArchives(archives); }

Outcome Session::show(const ModelRequest& request) {
    // Cancelled before the load is tried, so a request that then fails has still ended the running
    // export.
    cancelExport();
    Outcome shownOutcome;
    switch (request.kind) {
        case ModelRequest::Kind::Model: shownOutcome = modelLoader.loadModel(request.path); break;
        case ModelRequest::Kind::Npc: shownOutcome = modelLoader.loadNpc(request.path, request.displayId); break;
        case ModelRequest::Kind::Item:
            shownOutcome = modelLoader.loadItem(request.path, request.itemId, request.displayId);
            break;
    }
    if (!shownOutcome) status(shownOutcome.message());
    return shownOutcome;
}

kesto::app::CharacterApplyResult Session::showCharacter(const kesto::app::CharacterConfig& config,
                                                        const std::string& source) {
    cancelExport();
    return kesto::app::applyCharacterConfig(modelLoader, config, log, source);
}

void Session::setAppearance(const kesto::character::AppearanceOptions& options) {
    kesto::character::CharacterModel* c = shown().character();
    // Without a character nothing changes, so a running export is left alone; unequip() does the
    // same, while equip() cancels before it knows whether the item can be worn.
    if (!c) return;
    cancelExport();
    c->setAppearance(options);
    c->rebuild(archives);
    log.info("Appearance changed: skin=%u face=%u hair=%u/%u facial=%u", options.skinColor, options.face,
             options.hairStyle, options.hairColor, options.facialHair);
}

Outcome Session::equip(uint32_t itemId) {
    cancelExport();
    return modelLoader.equipOnShownCharacter(itemId);
}

void Session::unequip(kesto::character::CharSlot slot) {
    if (kesto::character::CharacterModel* c = shown().character()) {
        cancelExport();
        c->unequipItem(slot);
        c->rebuild(archives);
    }
}

Outcome Session::exportShown(const kesto::ui::ExportSettings& settings, const kesto::app::Settings& appSettings,
                             const mg_mat4& viewProjection, tavi::CameraController* camera) {
    cancelExport();
    return exportHandler.handleExport(settings, shown(), appSettings, viewProjection, camera);
}

bool Session::beginExport(const kesto::ui::ExportSettings& settings, const kesto::app::Settings& appSettings,
                          const mg_mat4& viewProjection, const tavi::CameraController* camera) {
    cancelExport();
    exportJob = exportHandler.beginExport(settings, shown(), appSettings, viewProjection, camera);
    // A job that is already finished here was refused at its start; it is dropped so that
    // runningExport() stays null.
    if (!exportJob->finished()) {
        log.info("Export started: %s (%d %s)", exportJob->target().c_str(), exportJob->unitsTotal(),
                 exportJob->unitName());
        return true;
    }
    exportJob.reset();
    return false;
}

std::optional<Outcome> Session::stepExport(int units) {
    // An empty result means either that no export runs or that it has more units to do;
    // runningExport() tells the two apart.
    if (!exportJob) return std::nullopt;
    exportJob->step(units);
    if (!exportJob->finished()) return std::nullopt;
    // Kept in a local because the reset destroys the job that held it.
    const Outcome ended = exportJob->result();
    exportJob.reset();
    return ended;
}

void Session::cancelExport() {
    if (!exportJob) return;
    exportJob->cancel();
    // Dropped before the status is sent, so a listener that asks for the running export gets null.
    // A second call returns at the top and says nothing.
    exportJob.reset();
    log.info("Export cancelled");
    status("Export cancelled");
}

}  // namespace kesto::core
