// Session: one open game folder and what is shown from it, without any window: the archive
// chain, the client tables, the catalogue of what can be shown, the model loader with the
// shown model, and the export dispatcher. The viewer (src/app) and the batch tool (src/batch)
// are two front ends over it: they open a folder through it (the viewer one step per frame
// behind its progress screen, the batch tool all at once), send it requests (show a model
// file, an NPC, an item or a saved character; change the shown character; export what is
// shown) and draw or print what it reports. An export runs to its end within the call
// (exportShown, the batch tool) or as a job the front end steps between its frames
// (beginExport, stepExport: the viewer); while a job runs, the scene must not change, and a
// request that changes what is shown cancels it first.
//
// Ownership: the session owns everything above for its whole life; a second folder joins the
// same chain (an archive already in it moves to the newest place) and replaces the tables,
// and what was shown goes. Pointers into the shown model are valid until the next request that
// changes it, which onShownChanged announces (after the change, before anything is drawn).
// Catalogue entries point into the tables and are valid until the next loadTables.
// Main thread; showing and exporting need the GL context (GPU objects are made and read back).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Catalog.h"
#include "core/CharacterConfig.h"
#include "core/ExportDispatch.h"
#include "core/ExportJob.h"
#include "core/ModelLoader.h"
#include "core/ModelRequest.h"
#include "core/SavedCharacter.h"
#include "util/Logger.h"
#include "util/Outcome.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

namespace kesto::core {

class Session {
public:
    using Outcome = tavi::util::Outcome;

    // The session's log lines (archives opened, tables loaded, a saved character's warnings)
    // carry the front end's name: "App" in the viewer, "Batch" in the batch tool.
    explicit Session(const char* logName);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Lets go of every GPU object (what is shown, the export framebuffer) while the context
    // still exists; the destructor does the same.
    void releaseGpuObjects();

    // Opening a game folder (kesto::app::planGameFolder says which archives, in order).
    // Adds one archive to the chain; false (warned) when it does not open.
    bool openArchive(const std::string& path);
    // Loads the tables of the chain, unloads what was shown and points the catalogue at the new
    // tables; true when they loaded.
    bool loadTables();
    // Lists the chain's model files into the catalogue.
    void scanCatalog();
    bool hasTables() const { return tablesLoaded; }

    // Shows what is asked for, or says why not; a success says what it showed through onStatus,
    // a failure is said there too. onShownChanged follows every attempt.
    Outcome show(const ModelRequest& request);
    // Shows a saved character (its body model, appearance and items); `source` names it in
    // warnings. What the front end says about it stays with the front end.
    kesto::app::CharacterApplyResult showCharacter(const kesto::app::CharacterConfig& config,
                                                   const std::string& source);
    // Changes of the shown character, rebuilt at once; nothing without one.
    void setAppearance(const kesto::character::AppearanceOptions& options);
    // Puts the item on in the slot of its inventory type (the Items tab's rule); a failure
    // for the status line when nothing is shown, the item is unknown, it cannot be worn or
    // nothing of it would show with this folder's files, and the character keeps what it wore.
    Outcome equip(uint32_t itemId);
    void unequip(kesto::character::CharSlot slot);

    // Exports what is shown, to the end (ExportHandler::handleExport).
    Outcome exportShown(const kesto::ui::ExportSettings& settings, const kesto::app::Settings& appSettings,
                        const mg_mat4& viewProjection, tavi::CameraController* camera);
    // Starts exporting what is shown as the running export (one at a time: a running one is
    // cancelled first); the camera is read now only. False for an export refused at once, its
    // failure line sent.
    bool beginExport(const kesto::ui::ExportSettings& settings, const kesto::app::Settings& appSettings,
                     const mg_mat4& viewProjection, const tavi::CameraController* camera);
    // The running export; null when none runs.
    const kesto::app::ExportJob* runningExport() const { return exportJob.get(); }
    // Up to `units` more units of the running export. Nothing while it runs on; when it ends,
    // its result (its status line sent), and it is no longer running.
    std::optional<Outcome> stepExport(int units);
    // Ends the running export, if any, removing what it wrote; "Export cancelled" is said.
    void cancelExport();

    kesto::wow::MpqChain& chain() { return archives; }
    const kesto::wow::GameDatabase& database() const { return tables; }
    kesto::wow::GameDatabase& database() { return tables; }
    Catalog& catalog() { return models; }
    kesto::app::ModelLoader& loader() { return modelLoader; }
    ShownModel& shown() { return modelLoader.shown(); }
    kesto::app::ExportHandler& exports() { return exportHandler; }

    std::function<void()> onShownChanged;
    // The status line of every request; may be empty.
    std::function<void(const std::string&)> onStatus;

private:
    void status(const std::string& text);

    tavi::util::Logger log;
    kesto::wow::MpqChain archives;
    kesto::wow::GameDatabase tables;
    bool tablesLoaded = false;
    Catalog models;
    kesto::app::ModelLoader modelLoader{archives, tables};
    kesto::app::ExportHandler exportHandler;
    // Last: it borrows the shown model and the handler, so it must go before them.
    std::unique_ptr<kesto::app::ExportJob> exportJob;
};

}  // namespace kesto::core
