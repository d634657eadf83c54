/*
 * Hands the parent to QObject, which then owns the back-end.
 */
#include "readerbackend.h"

ReaderBackend::ReaderBackend(QObject* parent)
    : QObject(parent)
{}
