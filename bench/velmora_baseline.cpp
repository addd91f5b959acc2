// The floor the game's idle cost is measured against: the smallest Qt Widgets
// program that shows one window with one label and waits. With --tick it
// changes the label's text once a second, as the game's sheet does, with the
// same kind of timer. With --fit the label is sized to its text before the
// window is shown, as the game's auto-sized labels are: the font system's
// first use then comes before the window is mapped instead of at its first
// paint.

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstring>

int main(int argc, char *argv[])
{
    bool ticking = false;
    bool fit = false;
    for (int i = 1; i < argc; ++i) {
        ticking = ticking || std::strcmp(argv[i], "--tick") == 0;
        fit = fit || std::strcmp(argv[i], "--fit") == 0;
    }

    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("velmora_baseline"));
    // The size of the game's sheet, so that both repaint and map the same area.
    window.setFixedSize(341, 171);
    QLabel label(QStringLiteral("0"), &window);
    label.setGeometry(112, 120, 225, 16);
    if (fit)
        label.adjustSize();

    QTimer timer;
    int count = 0;
    if (ticking) {
        timer.setInterval(1000);
        QObject::connect(&timer, &QTimer::timeout, &label, [&] { label.setText(QString::number(++count)); });
        timer.start();
    }

    window.show();
    return app.exec();
}
