// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorBoxWatcher.h"
#include "WindowFixture.h"

#include "game/GameError.h"

#include "game/GameSession.h"
#include "ui/common/ErrorBox.h"
#include "ui/sheet/MainWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>

namespace {

// Level 5, experience 40 of 100000 (no level-up while a test runs), the name
// at 100 in black, 10 points.
QByteArray savedNumbers()
{
    return WindowFixture::numbers({5, 15, 5, 10, 9, 17, 40, 100000, 100, 0, 0, 0, 10});
}

QByteArray savedTexts()
{
    return WindowFixture::texts({"Hero", "Monk", "Orc", "Guild"});
}

// Every error box that exists, shown or not yet.
QList<QMessageBox *> errorBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->objectName() == QLatin1String("ErrorBox"))
            boxes.append(box);
    }
    return boxes;
}

void dismiss(QMessageBox *box)
{
    if (box)
        box->button(QMessageBox::Ok)->click();
}

// A box that waits in an event loop of its own: the handler that failed has
// not returned, and its timer cannot fire again until the box is dismissed.
bool inNestedEventLoop()
{
    return QThread::currentThread()->loopLevel() > 0;
}

// The game's own timers, stopped so that no failing handler opens yet another
// box that waits in a loop of its own.
void stopGameTimers()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<velmora::ui::MainWindow *>(w)) {
            for (QTimer *timer : w->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
                timer->stop();
        }
    }
}

// Watches the error boxes from the event loop: how many existed at once and
// how many different ones were seen. One found open in a nested event loop is
// noted and dismissed, with the game's timers stopped, so that the test fails
// instead of waiting forever.
class BoxCensus : public QObject {
public:
    BoxCensus()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start(2);
    }

    void look()
    {
        const QList<QMessageBox *> boxes = errorBoxes();
        mostAtOnce = std::max(mostAtOnce, int(boxes.size()));
        for (QMessageBox *box : boxes) {
            seen.insert(box);
            if (inNestedEventLoop() && box->isVisible()) {
                nestedLoop = true;
                stopGameTimers();
                dismiss(box);
            }
        }
    }

    int mostAtOnce = 0;
    bool nestedLoop = false;
    QSet<QMessageBox *> seen;

private:
    QTimer m_timer;
};

// A window on the saved character of savedNumbers() and savedTexts().
std::unique_ptr<velmora::ui::MainWindow> savedGameWindow(WindowFixture &fx)
{
    WindowFixture::write(QStringLiteral("Save.vn"), savedNumbers());
    WindowFixture::write(QStringLiteral("Save.vt"), savedTexts());
    return fx.makeWindow();
}

QString experienceText(QWidget *window)
{
    return WindowFixture::sheet<QLabel>(window, "Label6")->text();
}

} // namespace

class TestErrorBox : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void theBoxPicksTheWordsForTheErrorsKind_data();
    void theBoxPicksTheWordsForTheErrorsKind();
    void aHandlerShowsTheBoxOfItsOwnWindow();
    void bothTimersKeepRunningWhileAFailedAutosavesBoxIsOpen();
    void aStartUpFailuresBoxOpensFromTheEventLoopAboveTheShownWindow();
    void aBoxThatOpensWhileTheSheetIsHiddenIsModalToTheSheet();
};

// A test that failed with its box open leaves no box for the next one.
void TestErrorBox::cleanup()
{
    for (QMessageBox *box : errorBoxes())
        dismiss(box);
    QTRY_VERIFY_WITH_TIMEOUT(errorBoxes().isEmpty(), 5000);
}

using Failure = std::function<void()>;
Q_DECLARE_METATYPE(Failure)

// The core reports what failed; the words are the box's, the file errors'
// own, with the full stop added once.
void TestErrorBox::theBoxPicksTheWordsForTheErrorsKind_data()
{
    using velmora::game::IoError;
    QTest::addColumn<Failure>("fail");
    QTest::addColumn<QString>("message");
    const struct {
        const char *name;
        Failure fail;
        const char *message;
    } rows[] = {
        {"short file", [] { throw IoError::readBeyondEnd(); }, "Read beyond end of file."},
        {"ENOSPC", [] { throw IoError(ENOSPC); }, "Disk full."},
        {"EDQUOT", [] { throw IoError(EDQUOT); }, "Disk full."},
        {"EACCES", [] { throw IoError(EACCES); }, "File access denied."},
        {"EPERM", [] { throw IoError(EPERM); }, "File access denied."},
        {"EROFS", [] { throw IoError(EROFS); }, "File access denied."},
        {"EIO", [] { throw IoError(EIO); }, "I/O error 5."},
        {"ELOOP", [] { throw IoError(ELOOP); }, "I/O error 40."},
        {"no bitmap", [] { throw velmora::game::InvalidBitmapError(); }, "Bitmap image is not valid."},
        {"another failure", [] { throw velmora::game::GameError("Out of luck."); }, "Out of luck."},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.fail << QString::fromUtf8(row.message);
}

void TestErrorBox::theBoxPicksTheWordsForTheErrorsKind()
{
    QFETCH(Failure, fail);
    QFETCH(QString, message);
    // A window's: the handler is one of its objects'.
    QWidget window;
    velmora::ui::ErrorBox box(&window);
    ErrorBoxWatcher watcher;
    QVERIFY(!velmora::ui::runHandler(&window, fail));
    watcher.drain();
    QCOMPARE(watcher.messages, QStringList{message});
}

// Found through the failing handler's parents, however deep it sits: the box
// of its window, not another's; outside every window the failure is logged.
void TestErrorBox::aHandlerShowsTheBoxOfItsOwnWindow()
{
    QWidget first;
    QWidget second;
    velmora::ui::ErrorBox firstBox(&first);
    velmora::ui::ErrorBox secondBox(&second);
    QWidget part(&second);
    QObject helper(&part);
    QCOMPARE(velmora::ui::ErrorBox::of(&helper), &secondBox);

    QVERIFY(!velmora::ui::runHandler(&helper, [] { throw velmora::game::GameError("Out of luck"); }));
    QVERIFY(secondBox.isOpen());
    QVERIFY(!firstBox.isOpen());
    QTRY_COMPARE_WITH_TIMEOUT(errorBoxes().size(), 1, 5000);
    const QPointer<QMessageBox> box = errorBoxes().constFirst();
    QCOMPARE(box->parentWidget(), &second);
    QCOMPARE(box->text(), QStringLiteral("Out of luck."));
    dismiss(box);
    QTRY_VERIFY_WITH_TIMEOUT(!secondBox.isOpen(), 5000);

    QObject outside;
    QCOMPARE(velmora::ui::ErrorBox::of(&outside), nullptr);
    QTest::ignoreMessage(QtCriticalMsg, "Out of luck");
    QVERIFY(!velmora::ui::runHandler(&outside, [] { throw velmora::game::GameError("Out of luck"); }));
    QCoreApplication::processEvents();
    QVERIFY(errorBoxes().isEmpty());
    QVERIFY(!firstBox.isOpen() && !secondBox.isOpen());
}

void TestErrorBox::bothTimersKeepRunningWhileAFailedAutosavesBoxIsOpen()
{
    WindowFixture fx;
    auto window = savedGameWindow(fx);
    QWidget *w = window.get();
    w->show();
    QCoreApplication::processEvents();
    QVERIFY(errorBoxes().isEmpty());

    // Every save of the numbers file fails until the fault goes.
    fx.failWritesOf("Save.vn");

    BoxCensus census;
    auto *tickTimer = WindowFixture::sheet<QTimer>(w, "killingTimer");
    auto *autosaveTimer = WindowFixture::sheet<QTimer>(w, "Timer1");
    int autosaves = 0;
    connect(autosaveTimer, &QTimer::timeout, this, [&autosaves] { ++autosaves; });
    // The real timers: the ticks on a clock that runs, the autosave faster.
    WindowFixture::clock().runInRealTime();
    autosaveTimer->setInterval(20);

    QTRY_VERIFY_WITH_TIMEOUT(census.nestedLoop || !errorBoxes().isEmpty(), 5000);
    QVERIFY(!census.nestedLoop);
    QCOMPARE(errorBoxes().size(), 1);
    const QPointer<QMessageBox> box = errorBoxes().constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(box && box->isVisible(), 5000);

    // Left open: the failing autosave keeps being called, and so does the tick.
    const int autosavesAtBox = autosaves;
    const QString experienceAtBox = experienceText(w);
    QTRY_VERIFY_WITH_TIMEOUT(autosaves >= autosavesAtBox + 5, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(experienceText(w) != experienceAtBox, 5000);
    QVERIFY(box && box->isVisible());

    // The failed saves left the file as it was.
    QCOMPARE(WindowFixture::read(QStringLiteral("Save.vn")), savedNumbers());

    // The file can be written again: an autosave behind the open box writes the
    // progress made while it was open.
    const int experienceBeforeRepair = fx.session().state().Experience;
    QVERIFY(experienceBeforeRepair > 40);
    fx.repairFiles();
    QTRY_VERIFY_WITH_TIMEOUT(WindowFixture::numberAt(WindowFixture::read(QStringLiteral("Save.vn")), 6)
                                 >= experienceBeforeRepair,
                             5000);
    QCOMPARE(WindowFixture::read(QStringLiteral("Save.vn")).size(), 52);
    QVERIFY(box && box->isVisible());

    census.look();
    QVERIFY(!census.nestedLoop);
    QCOMPARE(census.mostAtOnce, 1);
    QCOMPARE(census.seen.size(), 1);

    dismiss(box);
    QTRY_VERIFY_WITH_TIMEOUT(!WindowFixture::errorBox(w).isOpen(), 5000);
    tickTimer->stop();
    autosaveTimer->stop();
}

void TestErrorBox::aStartUpFailuresBoxOpensFromTheEventLoopAboveTheShownWindow()
{
    WindowFixture fx;
    // Ten of the thirteen numbers: the load reads beyond the end of the file.
    WindowFixture::write(QStringLiteral("Save.vn"), savedNumbers().left(40));
    WindowFixture::write(QStringLiteral("Save.vt"), savedTexts());

    // Should the window's constructor wait in a box of its own, the census
    // finds it there and lets it go, so that the test fails instead of hanging.
    BoxCensus census;
    auto window = fx.makeWindow();
    QWidget *w = window.get();
    QVERIFY(!census.nestedLoop);
    QVERIFY(errorBoxes().isEmpty());
    QVERIFY(WindowFixture::errorBox(w).isOpen());   // on its way

    // As the program starts: the window is shown, then the event loop runs.
    w->show();
    QVERIFY(errorBoxes().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(errorBoxes().size(), 1, 5000);
    const QPointer<QMessageBox> box = errorBoxes().constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(box && box->isVisible(), 5000);
    QCOMPARE(box->text(), QStringLiteral("Read beyond end of file."));
    QCOMPARE(box->windowTitle(), QStringLiteral("Velmora"));
    QCOMPARE(box->parentWidget(), w);
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QVERIFY(box->windowHandle());
    QCOMPARE(box->windowHandle()->transientParent(), w->windowHandle());

    // Not a nested loop: the game plays on behind the box, on a clock that runs.
    WindowFixture::clock().runInRealTime();
    const QString experience = experienceText(w);
    QTRY_VERIFY_WITH_TIMEOUT(experienceText(w) != experience, 5000);
    QVERIFY(box && box->isVisible());

    QVERIFY(!census.nestedLoop);
    QCOMPARE(census.seen.size(), 1);

    dismiss(box);
    QTRY_VERIFY_WITH_TIMEOUT(!WindowFixture::errorBox(w).isOpen(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(errorBoxes().isEmpty(), 5000);   // deleted once closed
}

void TestErrorBox::aBoxThatOpensWhileTheSheetIsHiddenIsModalToTheSheet()
{
    WindowFixture fx;
    auto window = savedGameWindow(fx);
    QWidget *w = window.get();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Away as in the tray, with another program's window active.
    w->hide();
    QWidget other;
    other.resize(100, 100);
    other.show();
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other));

    fx.failWritesOf("Save.vn");
    // A tick falls due, so that the save has new numbers to write.
    WindowFixture::clock().advance(std::chrono::seconds(1));
    WindowFixture::autosave(w);
    QTRY_COMPARE_WITH_TIMEOUT(errorBoxes().size(), 1, 5000);
    const QPointer<QMessageBox> box = errorBoxes().constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(box && box->isVisible(), 5000);
    QVERIFY(w->isHidden());
    // The sheet's, and modal to it alone: the tray icon, a window of its own,
    // must still bring the sheet back.
    QCOMPARE(box->parentWidget(), w);
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->windowHandle()->transientParent(), w->windowHandle());
    fx.repairFiles();

    // Back on screen, the sheet takes no double-click until the box is answered.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QPoint background(150, 150);
    QTest::mouseDClick(w->windowHandle(), Qt::LeftButton, {}, background);
    QCoreApplication::processEvents();
    QWidget *dialog = WindowFixture::dialog(w);
    QVERIFY(!dialog || dialog->isHidden());

    dismiss(box);
    QTRY_VERIFY_WITH_TIMEOUT(!WindowFixture::errorBox(w).isOpen(), 5000);
    QTest::mouseDClick(w->windowHandle(), Qt::LeftButton, {}, background);
    QTRY_VERIFY(WindowFixture::dialog(w) && WindowFixture::dialog(w)->isVisible());
}

QTEST_MAIN(TestErrorBox)
#include "test_error_box.moc"
