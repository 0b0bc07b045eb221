// LocalHttpServer: a small HTTP/1.1 server on 127.0.0.1 for the update tests, plain or over
// TLS (a QTcpServer whose connections become server-side QSslSocket, with the test
// certificate below). Each path answers as its Route says: a body with or without a
// Content-Length, a redirect, a body cut short, or silence.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>

struct Route
{
    QString path;                 // e.g. "/version.json"
    bool onHttps = false;         // which of the two test servers serves it
    int status = 200;
    QByteArray body;
    QByteArray location;          // sent with a 3xx status; may hold {http}/{https}
    bool sendContentLength = true; // false: the body ends when the connection closes
    qint64 sendBytes = -1;        // send only this much of the body (-1: all of it)
    bool keepOpen = false;        // after sending, keep the connection open (no close)
    int pieces = 1;               // send the body in this many pieces...
    int pieceDelayMs = 0;         // ...this far apart (the client reports progress only
                                  // for data that arrives after a pause)
    bool answer = true;           // false: read the request and never answer
};
Q_DECLARE_METATYPE(Route)
Q_DECLARE_METATYPE(QList<Route>)

namespace TestCertificate {

// Self-signed, for localhost and 127.0.0.1, valid 2000-2126. A test key, guarding nothing.
inline const QByteArray certificatePem =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBaDCCAQ2gAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAlsb2NhbGhv\n"
    "c3QwIBcNMDAwMTAxMDAwMDAwWhgPMjEyNjAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM\n"
    "CWxvY2FsaG9zdDBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABJtx8WMH3AoBwj5i\n"
    "AbhJgpxwY/jifz0Vdsckc4k35fJoHdOvUUW4RaTmuhdnoebUHg1WbSbP0eRKmqrG\n"
    "q/zYKVejTjBMMA8GA1UdEwEB/wQFMAMBAf8wGgYDVR0RBBMwEYIJbG9jYWxob3N0\n"
    "hwR/AAABMB0GA1UdDgQWBBQfLMGURMIHTRw1btF8CvW2NFcgqzAKBggqhkjOPQQD\n"
    "AgNJADBGAiEA9Dx1WSRh7wI/tUZsCfCqQM8mrj3Oe2Kcpm64iCanG7YCIQC5ma1i\n"
    "ZVzjfRninZ0EruivpSlzSW7jP+wCCaeaXATISg==\n"
    "-----END CERTIFICATE-----\n";

inline const QByteArray privateKeyPem =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgQeoE4zjYAbuL3oc/\n"
    "Y1ktcW2TR1u62JkFVG8/wZ1rXDWhRANCAASbcfFjB9wKAcI+YgG4SYKccGP44n89\n"
    "FXbHJHOJN+XyaB3Tr1FFuEWk5roXZ6Hm1B4NVm0mz9HkSpqqxqv82ClX\n"
    "-----END PRIVATE KEY-----\n";

inline QSslCertificate certificate() { return QSslCertificate(certificatePem, QSsl::Pem); }

} // namespace TestCertificate

class LocalHttpServer : public QTcpServer
{
public:
    explicit LocalHttpServer(bool tls) : m_tls(tls) {}

    bool start() { return listen(QHostAddress::LocalHost, 0); }

    QString origin() const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? "https" : "http").arg(serverPort());
    }

    void setRoute(const Route &route) { m_routes.insert(route.path, route); }
    void clear()
    {
        m_routes.clear();
        userAgents.clear();
        requestedPaths.clear();
    }
    // Replaces {http} and {https} in a Location with the two servers' origins.
    std::function<QByteArray(const QByteArray &)> expand;

    QList<QByteArray> userAgents;
    QStringList requestedPaths;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket *socket = nullptr;
        if (m_tls) {
            auto *ssl = new QSslSocket(this);
            if (!ssl->setSocketDescriptor(descriptor)) {
                delete ssl;
                return;
            }
            ssl->setLocalCertificate(TestCertificate::certificate());
            ssl->setPrivateKey(QSslKey(TestCertificate::privateKeyPem, QSsl::Ec));
            ssl->startServerEncryption();
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                return;
            }
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void onReadyRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_pending[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        m_pending.remove(socket);
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        const QString path = QString::fromLatin1(requestLine.value(1));
        requestedPaths.append(path);
        for (const QByteArray &line : lines) {
            if (line.toLower().startsWith("user-agent:"))
                userAgents.append(line.mid(line.indexOf(':') + 1).trimmed());
        }
        respond(socket, m_routes.value(path, Route{path, m_tls, 404, "not found"}));
    }

    void respond(QTcpSocket *socket, const Route &route)
    {
        if (!route.answer)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " Test\r\n";
        if (!route.location.isEmpty())
            head += "Location: " + (expand ? expand(route.location) : route.location) + "\r\n";
        if (route.sendContentLength)
            head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        head += "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
        socket->write(head);
        const QByteArray body = route.sendBytes < 0 ? route.body : route.body.left(route.sendBytes);
        const qsizetype pieceSize = (body.size() + route.pieces - 1) / std::max(route.pieces, 1);
        sendPiece(socket, body, pieceSize, 0, route);
    }

    void sendPiece(QTcpSocket *socket, const QByteArray &body, qsizetype pieceSize, qsizetype offset, const Route &route)
    {
        socket->write(body.mid(offset, pieceSize));
        offset += pieceSize;
        if (offset < body.size()) {
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(route.pieceDelayMs, this, [=, this] {
                if (guard)
                    sendPiece(guard, body, pieceSize, offset, route);
            });
            return;
        }
        if (!route.keepOpen)
            socket->disconnectFromHost();
    }

    bool m_tls;
    QHash<QString, Route> m_routes;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
