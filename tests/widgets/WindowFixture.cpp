#include "WindowFixture.h"

#include <QMetaObject>
#include <QTimer>

#include <stdexcept>

WindowFixture::WindowFixture()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary directory");
    m_oldDir = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
}

WindowFixture::~FormFixture()
{
    QDir::setCurrent(m_oldDir);
}

std::unique_ptr<velmora::ui::MainWindow> WindowFixture::makeWindow()
{
    return std::make_unique<velmora::ui::MainWindow>(random);
}

QWidget *WindowFixture::panel(QWidget *window)
{
    return sheet(window, "CreationPanel");
}

QWidget *WindowFixture::dialog(QWidget *window)
{
    return sheet(window, "Form2");
}

void WindowFixture::fire(QTimer *timer)
{
    if (!timer || !QMetaObject::invokeMethod(timer, "timeout"))
        throw std::runtime_error("no such timer");
}

void WindowFixture::tick(QWidget *window)
{
    fire(sheet<QTimer>(window, "killingTimer"));
}

void WindowFixture::autosave(QWidget *window)
{
    fire(sheet<QTimer>(window, "Timer1"));
}

QByteArray WindowFixture::numbers(const std::vector<std::int32_t> &values)
{
    QByteArray out;
    for (std::int32_t v : values) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            out.append(static_cast<char>((u >> (8 * i)) & 0xFF));
    }
    return out;
}

QByteArray WindowFixture::texts(const std::vector<QByteArray> &records)
{
    QByteArray out;
    for (const QByteArray &r : records) {
        QByteArray slot(256, '\0');
        slot[0] = static_cast<char>(r.size());
        slot.replace(1, r.size(), r);
        out.append(slot.left(256));
    }
    return out;
}

std::int32_t WindowFixture::numberAt(const QByteArray &file, int index)
{
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(file.at(index * 4 + i))) << (8 * i);
    return static_cast<std::int32_t>(u);
}

QByteArray WindowFixture::textAt(const QByteArray &file, int index)
{
    const int at = index * 256;
    return file.mid(at + 1, static_cast<unsigned char>(file.at(at)));
}

QByteArray WindowFixture::read(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WindowFixture::write(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a fixture file");
}
