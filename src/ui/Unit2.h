#pragma once

#include <QWidget>

class QPushButton;

namespace velmora::ui {

class TLabel;
class TUpDown;

// The name appearance dialog: colour and size of the main window's name label.
// It keeps no state beyond its controls: it reads the label when it becomes
// active and writes it on every change.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    // Outer 209 x 107 as laid out; the client area is what Qt sizes.
    static constexpr QSize ClientSize{199, 74};
    static constexpr QPoint Position{237, 630};

    // Created hidden; owner is the main window, which it stays in front of.
    TForm2(TLabel *nameLabel, QWidget *owner);

    // Shows the dialog and brings it to the front; it is not modal.
    void open();

    // Controls, in creation order.
    TUpDown *UpDown1 = nullptr;
    TLabel *Label1 = nullptr;
    TUpDown *UpDown2 = nullptr;
    TLabel *Label2 = nullptr;
    TUpDown *UpDown3 = nullptr;
    TLabel *Label3 = nullptr;
    TUpDown *UpDown4 = nullptr;
    TLabel *lblSize = nullptr;
    QPushButton *Button1 = nullptr;

    // Handlers.
    void FormActivate();
    void UpDown1ChangingEx();
    void UpDown2ChangingEx();
    void UpDown3ChangingEx();
    void UpDown4ChangingEx();
    void Button1Click();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    void bindEvents();
    void colourChanged(TUpDown *changed, TLabel *number);
    void setNameColour(const QColor &colour);
    void setNameSize(int points);

    TLabel *m_name;
};

} // namespace velmora::ui
