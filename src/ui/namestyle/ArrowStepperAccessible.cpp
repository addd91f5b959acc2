// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/namestyle/ArrowStepperAccessible.h"

#include "ui/namestyle/ArrowStepper.h"

namespace velmora::ui {

namespace {

QAccessibleInterface *arrowStepperInterface(const QString &, QObject *object)
{
    if (auto *stepper = qobject_cast<ArrowStepper *>(object))
        return new ArrowStepperAccessible(stepper);
    return nullptr;
}

} // namespace

ArrowStepperAccessible::ArrowStepperAccessible(ArrowStepper *stepper)
    : QAccessibleWidget(stepper, QAccessible::SpinBox)
{
}

void ArrowStepperAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(arrowStepperInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

ArrowStepper *ArrowStepperAccessible::stepper() const
{
    return static_cast<ArrowStepper *>(widget());
}

void *ArrowStepperAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString ArrowStepperAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return QString::number(stepper()->position());
    return QAccessibleWidget::text(type);
}

QVariant ArrowStepperAccessible::currentValue() const
{
    return stepper()->position();
}

void ArrowStepperAccessible::setCurrentValue(const QVariant &value)
{
    bool ok = false;
    const double wanted = value.toDouble(&ok);
    ArrowStepper *s = stepper();
    // A disabled up-down takes no key either.
    if (!ok || !s->isEnabled())
        return;
    if (wanted > s->position())
        s->stepUp();
    else if (wanted < s->position())
        s->stepDown();
}

QVariant ArrowStepperAccessible::maximumValue() const
{
    return stepper()->max();
}

QVariant ArrowStepperAccessible::minimumValue() const
{
    return stepper()->min();
}

QVariant ArrowStepperAccessible::minimumStepSize() const
{
    return stepper()->increment();
}

} // namespace velmora::ui
