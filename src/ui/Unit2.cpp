#include "Unit2.h"

#include "TLabel.h"

namespace velmora::ui {

TForm2::TForm2(TLabel *nameLabel, QWidget *owner) : QWidget(owner, Qt::Dialog), m_name(nameLabel)
{
    setObjectName(QStringLiteral("Form2"));
}

void TForm2::open()
{
    show();
    raise();
    activateWindow();
}

} // namespace velmora::ui
