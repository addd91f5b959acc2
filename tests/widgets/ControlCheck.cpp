// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlCheck.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

QString shownText(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *b = qobject_cast<QPushButton *>(w))
        return b->text();
    return {};
}

namespace {

QColor colourOf(QWidget *w)
{
    if (qobject_cast<QLineEdit *>(w))
        return w->palette().color(QPalette::Text);
    if (qobject_cast<QPushButton *>(w))
        return w->palette().color(QPalette::ButtonText);
    return w->palette().color(QPalette::WindowText);
}

} // namespace

void checkControl(QWidget *w, QWidget *window, const ControlRow &c)
{
    QVERIFY2(w, c.name);
    QCOMPARE(QLatin1String(w->metaObject()->className()), QLatin1String(c.className));
    const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
    if (c.geometry.width() > 0)
        QCOMPARE(inWindow, c.geometry);
    else if (c.geometry.x() >= 0)
        QCOMPARE(inWindow.topLeft(), c.geometry.topLeft());
    QCOMPARE(shownText(w), c.text);
    if (!c.family.isEmpty()) {
        QCOMPARE(w->font().families().value(0), c.family);
        QCOMPARE(w->font().families().value(1), QStringLiteral("Liberation Sans"));
        QCOMPARE(w->font().pixelSize(), c.pixelSize);
        if (c.family == QLatin1String("Arial Black"))
            QCOMPARE(w->font().weight(), QFont::Black);
        else
            QCOMPARE(w->font().bold(), c.bold);
    }
    if (c.colour.isValid())
        QCOMPARE(colourOf(w), c.colour);
    if (auto *l = qobject_cast<QLabel *>(w)) {
        QCOMPARE(l->textFormat(), Qt::PlainText);
        if (c.alignment)
            QCOMPARE(l->alignment(), c.alignment);
        if (c.geometry.width() == 0 && !l->text().isEmpty())
            QCOMPARE(l->size(), l->sizeHint());   // sized to its text
    }
}
