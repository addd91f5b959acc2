#pragma once

#include "game/CharacterState.h"
#include "game/GameError.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace velmora::game {

inline constexpr char NumbersFileName[] = "Save.vn";
inline constexpr char TextsFileName[] = "Save.vt";
inline constexpr int NumbersRecordCount = 13;
inline constexpr int TextsRecordCount = 4;
inline constexpr int NumbersFileSize = NumbersRecordCount * 4;
inline constexpr int TextsFileSize = TextsRecordCount * 256;

// What loading one file achieved.
struct FileLoad {
    bool exists = false;
    int recordsRead = 0;   // whole records read into the state, in file order
    bool complete = false; // every record was read
};

struct LoadReport {
    FileLoad numbers;
    FileLoad texts;
    // The first error met; the caller applies what was read, then raises it.
    std::optional<std::string> error;
};

class FileSystem; // the seam through which tests inject failing I/O (FileSystem.h)

// The two save files of one directory.
class SaveStore {
public:
    explicit SaveStore(QString directory = QStringLiteral("."), std::shared_ptr<FileSystem> fs = {});
    ~SaveStore();

    bool numbersFileExists() const;

    // Reads whatever exists into the state, field by field; never throws.
    // Another user's link in a file's place is not read: "File access denied".
    LoadReport load(CharacterState &state);

    // Each replaces its file whole or leaves the old one untouched; throws IoError.
    // A save file that is a symbolic link of the user the game runs as is
    // replaced at its target, keeping the target's permission bits; another
    // user's link is denied, as by load(), and a target that is not a regular
    // file is denied. The first write of a file that load() could not read
    // whole first moves it to the first free of "<name>.bak", "<name>.1.bak",
    // "<name>.2.bak", ..., never over an existing file. A file that still
    // holds the bytes, as this store loaded or wrote it, is not written again.
    // Where the directory refuses the temporary file but the file itself is
    // writable, the file is overwritten in place when it is the directory's
    // own regular file of the game's user, reached through no link and of one
    // name.
    void writeNumbersFile(const CharacterState &state);
    void writeTextsFile(const CharacterState &state);

    // Removes the temporary files that killed runs left beside the save files
    // ("Save.vn.<pid>.tmp" and the like), and nothing else; never throws. Only
    // the game that holds the directory's single-instance guard may call it,
    // before its first save: another game's save in progress would lose its file.
    void removeStaleTemporaryFiles();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace velmora::game
