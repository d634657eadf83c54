/*
 * Registers the six enumerations under their qualified names; a further enumeration that is to be
 * found by name at run time needs a line here too.
 */
#include "varo.h"

#include <QMetaType>

Varo::Varo(QObject* parent)
    : QObject(parent)
{}

void Varo::registerMetaTypes()
{
    qRegisterMetaType<Varo::IdentityType>("Varo::IdentityType");
    qRegisterMetaType<Varo::NumFingerType>("Varo::NumFingerType");
    qRegisterMetaType<Varo::VaroCardType>("Varo::VaroCardType");
    qRegisterMetaType<Varo::GuestMemoStateType>("Varo::GuestMemoStateType");
    qRegisterMetaType<Varo::CheckPointEventType>("Varo::CheckPointEventType");
    qRegisterMetaType<Varo::TemplateSourceType>("Varo::TemplateSourceType");
}
