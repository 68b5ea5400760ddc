#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace sandbox {

// What one request may weigh before the server refuses it.
struct HttpLimits {
    qsizetype maxHeaderBytes = 64 * 1024;
    // The Google front end refuses requests above about 11 MiB.
    qsizetype maxBodyBytes = 11 * 1024 * 1024;
};

// One request as it came off the wire; header names in lower case.
struct ParsedRequest {
    QByteArray method;
    QByteArray target; // origin form: "/path?query"
    int minorVersion = 1;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // HTTP/1.1 without "Connection: close"; HTTP/1.0 always closes.
    bool keepAlive = true;
};

// An incremental HTTP/1.x request reader: bytes go in as they arrive, whole
// requests come out. It never holds more than the limits allow: a body over
// the cap is refused as soon as its size is known, before it is read.
class HttpRequestParser {
public:
    enum class State { NeedMore, Complete, Failed };

    explicit HttpRequestParser(HttpLimits limits = {}) : m_limits(limits) {}

    // Appends bytes and reads as far as they go.
    State feed(const QByteArray &data);
    // Reads on from what is buffered (after take(), for a pipelined request).
    State advance();
    // The complete request; the parser then starts on the next one.
    ParsedRequest take();

    // True once per request whose headers asked "Expect: 100-continue" and were accepted.
    bool takeContinueRequest();
    // True while part of a request has arrived but not all of it.
    bool inRequest() const { return m_phase != Phase::Idle || !m_buffer.isEmpty(); }

    int errorStatus() const { return m_errorStatus; } // 400, 413, 431, 501 or 505
    const QByteArray &errorReason() const { return m_errorReason; }

private:
    enum class Phase { Idle, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailers, Done, Failed };

    State fail(int status, const char *reason);
    State readHead();
    State readChunked();

    HttpLimits m_limits;
    QByteArray m_buffer;
    Phase m_phase = Phase::Idle;
    ParsedRequest m_current;
    qsizetype m_bodyLength = 0;
    qsizetype m_chunkLeft = 0;
    bool m_continueRequested = false;
    int m_errorStatus = 0;
    QByteArray m_errorReason;
};

} // namespace sandbox
