/*
 * Adds nothing to TextFilteredModel but a type of its own.
 */
#include "guestmemofilteredmodel.h"

GuestMemoFilteredModel::GuestMemoFilteredModel(QObject* parent)
    : TextFilteredModel(parent)
{}
