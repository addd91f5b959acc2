// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/SaveStore.h"

#include "game/FileSystem.h"
#include "game/SafeFile.h"


namespace velmora::game {

namespace {

// Reads the file of `table` into the state. Never throws: the first error of
// the load goes into the report.
template <class Field, std::size_t Count>
void loadFile(SafeFile &file, const RecordTable<Field, Count> &table, CharacterState &state, FileLoad &load,
              LoadReport &report)
{
    typename RecordTable<Field, Count>::Bytes buffer{};
    const FileRead got = file.readStart(buffer);
    if (!got.found)
        return;
    load = decodeFile(table, std::span(buffer).first(got.bytes), state);
    if (report.error)
        return;
    if (got.error != 0)
        report.error = IoError(got.error);
    else if (!load.complete)
        report.error = IoError::readBeyondEnd();
}

} // namespace

struct SaveStore::Private {
    Private(std::shared_ptr<FileSystem> fileSystem, QString folder)
        : fs(std::move(fileSystem)), name(std::move(folder)), directory(localPath(name)),
          numbers(fs, directory + "/" + NumbersFile.name), texts(fs, directory + "/" + TextsFile.name)
    {
    }

    std::shared_ptr<FileSystem> fs;
    QString name;
    std::string directory;
    // Each save file: its writer here, its record table in SaveFormat.
    SafeFile numbers;
    SafeFile texts;
};

SaveStore::SaveStore(QString directory, std::shared_ptr<FileSystem> fs)
    : d(std::make_unique<Private>(fs ? std::move(fs) : std::make_shared<PosixFileSystem>(), std::move(directory)))
{
}

SaveStore::~SaveStore() = default;

bool SaveStore::numbersFileExists() const
{
    return d->numbers.exists();
}

LoadReport SaveStore::load(CharacterState &state)
{
    LoadReport report;
    loadFile(d->numbers, NumbersFile, state, report.numbers, report);
    // The texts are read even after a faulty numbers file: they are intact on
    // their own, and texts left empty would be written over them by the next save.
    loadFile(d->texts, TextsFile, state, report.texts, report);
    return report;
}

void SaveStore::writeNumbersFile(const CharacterState &state)
{
    d->numbers.replace(encodeFile(NumbersFile, state));
}

void SaveStore::writeTextsFile(const CharacterState &state)
{
    d->texts.replace(encodeFile(TextsFile, state));
}

void SaveStore::removeStaleTemporaryFiles()
{
    game::removeStaleTemporaryFiles(*d->fs, d->directory, {NumbersFile.name, TextsFile.name});
}

PictureFile SaveStore::readPicture() const
{
    return readPictureFile(d->name, *d->fs);
}

} // namespace velmora::game
