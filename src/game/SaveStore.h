// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/CharacterState.h"
#include "game/GameError.h"
#include "game/PictureFile.h"
#include "game/SaveFormat.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace velmora::game {

struct LoadReport {
    FileLoad numbers;
    FileLoad texts;
    // The first error met; the caller applies what was read, then raises it.
    std::optional<IoError> error;
};

class FileSystem; // the seam through which tests inject failing I/O (FileSystem.h)

// The game's files in one directory, all through one file system: the two save
// files, their format (SaveFormat) written through SafeFile, which replaces a
// file whole or not at all, follows only the game's user's own links, keeps a
// file the load could not read whole as "<name>.bak" and skips bytes a file
// already holds; and the optional picture beside them.
class SaveStore {
public:
    // Without a file system, the real one.
    explicit SaveStore(QString directory, std::shared_ptr<FileSystem> fs = {});
    ~SaveStore();

    bool numbersFileExists() const;

    // Reads whatever exists into the state, field by field; never throws.
    // Another user's link in a file's place is not read: "File access denied".
    LoadReport load(CharacterState &state);

    // Each replaces its file whole or leaves the old one untouched; throws IoError.
    void writeNumbersFile(const CharacterState &state);
    void writeTextsFile(const CharacterState &state);

    // Removes the temporary files that killed runs left beside the save files
    // ("Save.vn.<number>.tmp" and the like), and nothing else; never throws. Only
    // the game that holds the directory's single-instance guard may call it,
    // before its first save: another game's save in progress would lose its file.
    void removeStaleTemporaryFiles();

    // The picture "Char.bmp" of the directory, as readPictureFile() finds it.
    PictureFile readPicture() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace velmora::game
