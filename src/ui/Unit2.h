#pragma once

#include <QWidget>

namespace velmora::ui {

class TLabel;

// The name appearance dialog: colour and size of the main window's name label.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2(TLabel *nameLabel, QWidget *owner);

    // Shows the dialog and brings it to the front; it is not modal.
    void open();

private:
    TLabel *m_name;
};

} // namespace velmora::ui
