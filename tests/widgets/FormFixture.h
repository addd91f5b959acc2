#pragma once

#include "ScriptedRandom.h"
#include "Unit1.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <vector>

// A main window in a fresh working directory, with scripted chance, and the
// save files read and written as bytes.
class FormFixture {
public:
    FormFixture();
    ~FormFixture();

    std::unique_ptr<velmora::ui::TForm1> makeForm();

    static QByteArray numbers(const std::vector<std::int32_t> &values);
    static QByteArray texts(const std::vector<QByteArray> &records);
    static std::int32_t numberAt(const QByteArray &file, int index);
    static QByteArray textAt(const QByteArray &file, int index);

    static QByteArray read(const QString &name);
    static void write(const QString &name, const QByteArray &bytes);

    velmora::testing::ScriptedRandom random;

private:
    QTemporaryDir m_dir;
    QString m_oldDir;
};
