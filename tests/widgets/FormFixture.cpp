/*
 * Runs tests in a temporary working directory, so relative file names land there, and converts
 * between values and the byte layout of the files. The encoders and decoders mirror each other:
 * four-byte integers, lowest byte first, and 256-byte text slots led by a length byte.
 */
#include "FormFixture.h"

#include "Handler.h"

#include <stdexcept>

FormFixture::FormFixture()
{
    velmora::ui::setApplicationTitle(QStringLiteral("Velmora"));
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary directory");
    m_oldDir = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
}

FormFixture::~FormFixture()
{
    // Leaves the directory before m_dir, destroyed after this body, removes it.
    QDir::setCurrent(m_oldDir);
}

std::unique_ptr<velmora::ui::TForm1> FormFixture::makeForm()
{
    return std::make_unique<velmora::ui::TForm1>(&random);
}

QByteArray FormFixture::numbers(const std::vector<std::int32_t> &values)
{
    QByteArray out;
    for (std::int32_t v : values) {
        // Unsigned, so negatives shift predictably: -2 becomes FE FF FF FF.
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            out.append(static_cast<char>((u >> (8 * i)) & 0xFF));
    }
    return out;
}

QByteArray FormFixture::texts(const std::vector<QByteArray> &records)
{
    QByteArray out;
    for (const QByteArray &r : records) {
        // "abc" gives 03, the three letters and 252 zeros.
        QByteArray slot(256, '\0');
        slot[0] = static_cast<char>(r.size());
        slot.replace(1, r.size(), r);
        out.append(slot.left(256));
    }
    return out;
}

std::int32_t FormFixture::numberAt(const QByteArray &file, int index)
{
    std::uint32_t u = 0;
    // Without the unsigned char step, bytes from 0x80 up could sign-extend and spoil the higher
    // bits.
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(file.at(index * 4 + i))) << (8 * i);
    return static_cast<std::int32_t>(u);
}

QByteArray FormFixture::textAt(const QByteArray &file, int index)
{
    const int at = index * 256;
    return file.mid(at + 1, static_cast<unsigned char>(file.at(at)));
}

QByteArray FormFixture::read(const QString &name)
{
    QFile f(name);
    // A file that cannot be opened reads the same as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void FormFixture::write(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a fixture file");
}
