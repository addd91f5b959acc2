// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11/ScreenPlacement.h"

#include <QtTest>

// Where a window goes to lie whole on its screen; the window itself is fitted
// on a real desktop, where the window manager's frame is known.
class TestScreenPlacement : public QObject {
    Q_OBJECT

private slots:
    void shiftIntoAreaMovesTheLeastDistance_data();
    void shiftIntoAreaMovesTheLeastDistance();
};

void TestScreenPlacement::shiftIntoAreaMovesTheLeastDistance_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("shift");
    const QRect area(0, 0, 853, 666);
    QTest::newRow("inside") << QRect(237, 300, 219, 130) << area << QPoint(0, 0);
    QTest::newRow("touching every edge") << QRect(0, 0, 853, 666) << area << QPoint(0, 0);
    // The bottom edge lies at 630 + 130 = 760 and the area ends at 666, so the shift is -94.
    // Likewise the next row gives 853 - (800 + 219) = -166.
    QTest::newRow("under the panel") << QRect(237, 630, 219, 130) << area << QPoint(0, -94);
    QTest::newRow("past the right edge") << QRect(800, 100, 219, 130) << area << QPoint(-166, 0);
    QTest::newRow("past two edges") << QRect(800, 630, 219, 130) << area << QPoint(-166, -94);
    QTest::newRow("above and left") << QRect(-10, -20, 219, 130) << area << QPoint(10, 20);
    QTest::newRow("area not at the origin") << QRect(5, 5, 100, 100) << QRect(40, 30, 500, 500) << QPoint(35, 25);
    // A frame larger than the area cannot fit, so its top, or in the next row its left edge, is
    // put on the area's edge: 50 - 50 = 0.
    QTest::newRow("taller than the area") << QRect(10, 50, 100, 900) << area << QPoint(0, -50);
    QTest::newRow("wider than the area") << QRect(10, 50, 900, 100) << area << QPoint(-10, 0);
}

void TestScreenPlacement::shiftIntoAreaMovesTheLeastDistance()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, area);
    QFETCH(QPoint, shift);
    QCOMPARE(velmora::x11::shiftIntoArea(frame, area), shift);
}

// Only rectangles and points are used, so no application object is needed.
QTEST_APPLESS_MAIN(TestScreenPlacement)
#include "test_screen_placement.moc"
