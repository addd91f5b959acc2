// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/SaveStore.h"

#include "game/FileSystem.h"
#include "game/SafeFile.h"

#include <array>

namespace velmora::game {

namespace {

// Reads one file of `Size` bytes into the state through `decode`. Never
// throws: the first error of the load goes into the report.
template <std::size_t Size>
void loadFile(SafeFile &file, FileLoad (*decode)(std::span<const unsigned char>, CharacterState &),
              CharacterState &state, FileLoad &load, LoadReport &report)
{
    std::array<unsigned char, Size> buffer{};
    const FileRead got = file.readStart(buffer);
    if (!got.found)
        return;
    load = decode(std::span(buffer).first(got.bytes), state);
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
          numbers(fs, directory + "/" + NumbersFileName), texts(fs, directory + "/" + TextsFileName)
    {
    }

    std::shared_ptr<FileSystem> fs;
    QString name;
    std::string directory;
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
    loadFile<NumbersFileSize>(d->numbers, decodeNumbersFile, state, report.numbers, report);
    // The texts are read even after a faulty numbers file: they are intact on
    // their own, and texts left empty would be written over them by the next save.
    loadFile<TextsFileSize>(d->texts, decodeTextsFile, state, report.texts, report);
    return report;
}

void SaveStore::writeNumbersFile(const CharacterState &state)
{
    d->numbers.replace(encodeNumbersFile(state));
}

void SaveStore::writeTextsFile(const CharacterState &state)
{
    d->texts.replace(encodeTextsFile(state));
}

void SaveStore::removeStaleTemporaryFiles()
{
    game::removeStaleTemporaryFiles(*d->fs, d->directory, {NumbersFileName, TextsFileName});
}

PictureFile SaveStore::readPicture() const
{
    return readPictureFile(d->name, *d->fs);
}

} // namespace velmora::game
