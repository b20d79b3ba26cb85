// SavedCharacter: shows a saved character (CharacterConfig) through the model loader — its
// body model, then the saved race, gender and appearance and the items by id, rebuilt — for
// the viewer's File > Load Character... and the batch tool's character jobs alike. What the
// interface says about it stays with the caller.
// The loader owns what is shown; main thread with the GL context current (textures are made).
#pragma once

#include <string>

#include "core/CharacterConfig.h"
#include "util/Logger.h"

namespace kesto::app {

class ModelLoader;

enum class CharacterApplyResult {
    Applied,        // the loader's character shows the configuration
    ModelFailed,    // the model did not load (the loader said why); nothing is shown
    NotACharacter,  // the model loaded, but as a plain model
};

// The saved race and gender replace what the model's folder said, unless ChrRaces does not
// know the race: then the folder's race stays, with a warning naming `source`.
CharacterApplyResult applyCharacterConfig(ModelLoader& loader, const CharacterConfig& config,
                                          const tavi::util::Logger& log, const std::string& source);

}  // namespace kesto::app
