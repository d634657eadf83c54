/*
 * Adds nothing to TextFilteredModel but a type of its own.
 */
#include "guesttemporarycardfilteredmodel.h"

GuestTemporaryCardFilteredModel::GuestTemporaryCardFilteredModel(QObject* parent)
    : TextFilteredModel(parent)
{}
