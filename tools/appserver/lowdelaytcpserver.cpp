/*
 * Accepts connections with Nagle's algorithm switched off before they are queued for the HTTP
 * server; a descriptor that cannot be adopted is dropped.
 */
#include "lowdelaytcpserver.h"

#include <QTcpSocket>

void LowDelayTcpServer::incomingConnection(qintptr socketDescriptor)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    addPendingConnection(socket);
}
