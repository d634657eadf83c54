#include "cardreaderbackend.h"

CardReaderBackend::CardReaderBackend(QObject* parent)
    : QObject(parent)
{}
