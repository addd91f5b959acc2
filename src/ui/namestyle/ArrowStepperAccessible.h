// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace velmora::ui {

class ArrowStepper;

// What assistive technology sees of an up-down: a spin box with a value, a
// range and a step. Qt has no interface of its own for a widget it does not
// know, so a screen reader would find a nameless, valueless object.
class ArrowStepperAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ArrowStepperAccessible(ArrowStepper *stepper);

    // Makes Qt use this interface for every up-down; once is enough.
    static void install();

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;

    QVariant currentValue() const override;
    // Screen readers set the value one step away to step it: the up-down
    // moves one step toward the value asked for, as the arrow key does, so its
    // increment and its limits hold whatever is asked.
    void setCurrentValue(const QVariant &value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    ArrowStepper *stepper() const;
};

} // namespace velmora::ui
