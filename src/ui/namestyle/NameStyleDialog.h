// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <array>

class QPushButton;

namespace velmora::ui {

class ArrowStepper;
class PlainLabel;

// The small window that sets the colour and the size of the character's name
// on the sheet. It keeps no state beyond its controls: it reads the name label
// when it becomes active and writes it on every change.
class NameStyleDialog : public QWidget {
    Q_OBJECT
public:
    // Outer 209 x 107 as laid out; the client area is what Qt sizes.
    static constexpr QSize ClientSize{199, 74};
    static constexpr QPoint Position{237, 630};

    // Created hidden; the owner is the main window, which it stays in front of.
    NameStyleDialog(PlainLabel *nameLabel, QWidget *owner);

    // Shows the dialog, not minimised, and brings it to the front; it is not
    // modal.
    void open();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum Channel { Red, Green, Blue, ChannelCount };

    void createControls();
    void bindEvents();
    void readNameStyle();
    void colourChanged(Channel channel);
    void sizeChanged();
    QColor chosenColour() const;
    void setNameColour(const QColor &colour);
    void setNameSize(int points);

    PlainLabel *m_name;
    std::array<ArrowStepper *, ChannelCount> m_channelSteppers{};
    std::array<PlainLabel *, ChannelCount> m_channelValues{};
    ArrowStepper *m_sizeStepper = nullptr;
    PlainLabel *m_sizeCaption = nullptr;
    QPushButton *m_okButton = nullptr;
};

} // namespace velmora::ui
