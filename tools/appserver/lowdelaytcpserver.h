#pragma once

#include <QTcpServer>

// A TCP server whose connections send at once: the HTTP API answers in one write, and on a kept-alive
// connection Nagle's algorithm would hold a large answer back until the client's delayed acknowledgement.
class LowDelayTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};
