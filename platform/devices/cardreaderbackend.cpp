/*
 * Passes the parent on; concrete sources derive from this class.
 */
#include "cardreaderbackend.h"

CardReaderBackend::CardReaderBackend(QObject* parent)
    : ReaderBackend(parent)
{}
