/*
 * Adds nothing to TextFilteredModel but a type of its own.
 */
#include "guestgroupfilteredmodel.h"

GuestGroupFilteredModel::GuestGroupFilteredModel(QObject* parent)
    : TextFilteredModel(parent)
{}
