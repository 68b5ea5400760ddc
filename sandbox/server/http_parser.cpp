/*
 * Parses HTTP/1.x requests incrementally from bytes fed as they arrive. feed appends to a buffer
 * and advance dispatches on the phase: readHead reads the request line and headers, then either a
 * Content-Length body (Body) or chunked framing (ChunkSize, ChunkData, ChunkDataEnd, Trailers)
 * follows until Done. take hands over the finished request and returns the parser to Idle, leaving
 * any bytes past that request in the buffer for the next one. Any error moves the parser to
 * Failed, storing a status and reason and dropping the buffer; no shown call leaves Failed.
 */
#include "sandbox/server/http_parser.h"

namespace sandbox {

namespace {

// Bounds on the number of header fields and on the length of a chunk-size line, beside the byte
// limits held in m_limits.
constexpr int kMaxHeaders = 200;
constexpr qsizetype kMaxChunkLine = 1024;

// Token characters as HTTP defines them for methods and field names: letters, digits and the
// listed symbols.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~': return true;
    default: return false;
    }
}

bool isToken(const QByteArray &t) {
    if (t.isEmpty()) return false;
    for (char c : t)
        if (!isTokenChar(c)) return false;
    return true;
}

// Request-target bytes must be visible ASCII: no space, control byte, DEL or byte above 0x7e.
bool isTargetChar(char c) { return c > 0x20 && c < 0x7f; }

// A line without its "\n" and an optional "\r" before it.
QByteArray chompLine(const QByteArray &line) { return line.endsWith('\r') ? line.chopped(1) : line; }

// Where the header block ends (just past its blank line), or -1.
qsizetype headEnd(const QByteArray &b) {
    // Looks for a newline followed by another newline or by CRLF; in "GET / HTTP/1.1\r\n\r\n" the
    // first \n is at 15, and 18, the whole length, is returned.
    for (qsizetype i = b.indexOf('\n'); i >= 0; i = b.indexOf('\n', i + 1)) {
        if (i + 1 < b.size() && b.at(i + 1) == '\n') return i + 2;
        if (i + 2 < b.size() && b.at(i + 1) == '\r' && b.at(i + 2) == '\n') return i + 3;
    }
    return -1;
}

// Each comma-separated item is trimmed and compared case-insensitively, so "keep-alive, Close"
// contains close.
bool listHasToken(const QByteArray &value, const char *token) {
    for (const QByteArray &part : value.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

// After this, feed and advance only return Failed; the status and reason stay for the caller.
HttpRequestParser::State HttpRequestParser::fail(int status, const char *reason) {
    m_phase = Phase::Failed;
    m_errorStatus = status;
    m_errorReason = reason;
    m_buffer.clear();
    return State::Failed;
}

HttpRequestParser::State HttpRequestParser::feed(const QByteArray &data) {
    if (m_phase == Phase::Failed) return State::Failed;
    m_buffer.append(data);
    return advance();
}

HttpRequestParser::State HttpRequestParser::advance() {
    switch (m_phase) {
    case Phase::Failed: return State::Failed;
    case Phase::Done: return State::Complete;
    case Phase::Idle: return readHead();
    case Phase::Body:
        // Waits until the whole body is buffered; bytes beyond it remain for the next request.
        if (m_buffer.size() < m_bodyLength) return State::NeedMore;
        m_current.body = m_buffer.left(m_bodyLength);
        m_buffer.remove(0, m_bodyLength);
        m_phase = Phase::Done;
        return State::Complete;
    default: return readChunked();
    }
}

HttpRequestParser::State HttpRequestParser::readHead() {
    // Blank lines before a request are allowed between pipelined requests.
    qsizetype lead = 0;
    while (lead < m_buffer.size() && (m_buffer.at(lead) == '\r' || m_buffer.at(lead) == '\n')) ++lead;
    if (lead) m_buffer.remove(0, lead);
    const qsizetype end = headEnd(m_buffer);
    if (end < 0) {
        // With no complete header block yet, more buffered bytes than the limit fail at once
        // instead of waiting.
        if (m_buffer.size() > m_limits.maxHeaderBytes) return fail(431, "Request Header Fields Too Large");
        return State::NeedMore;
    }
    if (end > m_limits.maxHeaderBytes) return fail(431, "Request Header Fields Too Large");
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    m_buffer.remove(0, end);

    ParsedRequest r;
    const QList<QByteArray> start = chompLine(lines.first()).split(' ');
    // Exactly three space-separated parts; the method a token of at most 32 bytes, the target
    // non-empty and starting with /.
    if (start.size() != 3 || !isToken(start[0]) || start[0].size() > 32 || start[1].isEmpty() || start[1].at(0) != '/')
        return fail(400, "Bad Request");
    for (char c : start[1])
        if (!isTargetChar(c)) return fail(400, "Bad Request");
    // Any other HTTP/ version gets 505; a third part not starting with HTTP/ gets 400.
    if (start[2] == "HTTP/1.1") r.minorVersion = 1;
    else if (start[2] == "HTTP/1.0") r.minorVersion = 0;
    else if (start[2].startsWith("HTTP/")) return fail(505, "HTTP Version Not Supported");
    else return fail(400, "Bad Request");
    r.method = start[0];
    r.target = start[1];

    qsizetype contentLength = -1;
    bool chunked = false;
    // Only a close token is read from Connection, so an HTTP/1.0 request never keeps the
    // connection, while an HTTP/1.1 one keeps it unless it says close.
    bool close = r.minorVersion == 0;
    m_continueRequested = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = chompLine(lines.at(i));
        if (line.isEmpty()) continue; // the blank line ending the block
        if (line.at(0) == ' ' || line.at(0) == '\t') return fail(400, "Bad Request"); // folded lines are obsolete
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return fail(400, "Bad Request");
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!isToken(name)) return fail(400, "Bad Request");
        for (char c : value)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return fail(400, "Bad Request");
        if (r.headers.size() >= kMaxHeaders) return fail(431, "Request Header Fields Too Large");
        if (name == "content-length") {
            // At most 18 digits keeps the number within a signed 64-bit value; longer gives 413. A
            // repeated Content-Length must carry the same number.
            if (value.isEmpty() || value.size() > 18) return fail(value.size() > 18 ? 413 : 400, "Bad Content-Length");
            for (char c : value)
                if (c < '0' || c > '9') return fail(400, "Bad Content-Length");
            const qsizetype n = value.toLongLong();
            if (contentLength >= 0 && contentLength != n) return fail(400, "Bad Content-Length");
            contentLength = n;
        } else if (name == "transfer-encoding") {
            // Only a lone chunked coding is accepted; "gzip, chunked" gets 501.
            if (value.compare("chunked", Qt::CaseInsensitive) != 0) return fail(501, "Not Implemented");
            chunked = true;
        } else if (name == "connection") {
            if (listHasToken(value, "close")) close = true;
        } else if (name == "expect") {
            if (value.compare("100-continue", Qt::CaseInsensitive) == 0) m_continueRequested = true;
        }
        r.headers.append({name, value});
    }
    // Both framings at once is how requests get smuggled past a proxy.
    if (chunked && contentLength >= 0) return fail(400, "Bad Request");
    // A declared body over the limit is refused before any of it is read.
    if (contentLength > m_limits.maxBodyBytes) return fail(413, "Payload Too Large");
    r.keepAlive = !close;
    m_current = std::move(r);
    if (chunked) {
        m_phase = Phase::ChunkSize;
        return readChunked();
    }
    // Neither framing means an empty body, so the Body phase completes at once.
    m_bodyLength = contentLength < 0 ? 0 : contentLength;
    m_phase = Phase::Body;
    return advance();
}

HttpRequestParser::State HttpRequestParser::readChunked() {
    for (;;) {
        switch (m_phase) {
        case Phase::ChunkSize: {
            const qsizetype nl = m_buffer.indexOf('\n');
            // A chunk-size line longer than kMaxChunkLine fails whether or not its newline has
            // arrived.
            if (nl < 0) return m_buffer.size() > kMaxChunkLine ? fail(400, "Bad Request") : State::NeedMore;
            if (nl > kMaxChunkLine) return fail(400, "Bad Request");
            QByteArray line = chompLine(m_buffer.left(nl));
            m_buffer.remove(0, nl + 1);
            const qsizetype semi = line.indexOf(';');
            if (semi >= 0) line.truncate(semi);
            line = line.trimmed();
            // Extensions after ';' are dropped, so "1a;x=y" reads as 0x1a = 26. At most 15 hex
            // digits is 60 bits, so the size and the running total cannot overflow.
            if (line.isEmpty() || line.size() > 15) return fail(line.isEmpty() ? 400 : 413, "Bad chunk size");
            bool ok = false;
            const qsizetype size = line.toLongLong(&ok, 16);
            // The explicit sign checks refuse "+1a" or "-1" even where toLongLong would accept
            // them.
            if (!ok || size < 0 || line.startsWith('-') || line.startsWith('+')) return fail(400, "Bad chunk size");
            // The limit applies to the body gathered so far plus this chunk.
            if (m_current.body.size() + size > m_limits.maxBodyBytes) return fail(413, "Payload Too Large");
            m_chunkLeft = size;
            m_phase = size == 0 ? Phase::Trailers : Phase::ChunkData;
            break;
        }
        case Phase::ChunkData: {
            if (m_buffer.isEmpty()) return State::NeedMore;
            // Takes whatever is buffered, up to the rest of the chunk, so a chunk may arrive in
            // many reads.
            const qsizetype n = std::min(m_chunkLeft, m_buffer.size());
            m_current.body.append(m_buffer.constData(), n);
            m_buffer.remove(0, n);
            m_chunkLeft -= n;
            if (m_chunkLeft == 0) m_phase = Phase::ChunkDataEnd;
            break;
        }
        case Phase::ChunkDataEnd: {
            // Chunk data ends with CRLF or a bare LF; an empty buffer or a lone \r waits for more,
            // anything else fails.
            if (m_buffer.startsWith("\r\n")) m_buffer.remove(0, 2);
            else if (m_buffer.startsWith('\n')) m_buffer.remove(0, 1);
            else if (m_buffer.size() < 2 && (m_buffer.isEmpty() || m_buffer.at(0) == '\r')) return State::NeedMore;
            else return fail(400, "Bad chunk");
            m_phase = Phase::ChunkSize;
            break;
        }
        case Phase::Trailers: {
            // Trailer fields are read and dropped; the block ends with a blank line.
            const qsizetype nl = m_buffer.indexOf('\n');
            // Without a newline, trailer bytes beyond the header limit fail; each line is dropped
            // until the blank one.
            if (nl < 0) return m_buffer.size() > m_limits.maxHeaderBytes ? fail(431, "Request Header Fields Too Large") : State::NeedMore;
            const QByteArray line = chompLine(m_buffer.left(nl));
            m_buffer.remove(0, nl + 1);
            if (line.isEmpty()) {
                m_phase = Phase::Done;
                return State::Complete;
            }
            break;
        }
        default: return advance();
        }
    }
}

// Clears the per-request state; only a Done parser goes back to Idle, so a Failed one stays
// Failed.
ParsedRequest HttpRequestParser::take() {
    ParsedRequest r = std::move(m_current);
    m_current = {};
    m_bodyLength = 0;
    m_chunkLeft = 0;
    m_continueRequested = false;
    if (m_phase == Phase::Done) m_phase = Phase::Idle;
    return r;
}

bool HttpRequestParser::takeContinueRequest() {
    // Only while the body is still to come.
    const bool waiting = m_phase == Phase::Body || m_phase == Phase::ChunkSize || m_phase == Phase::ChunkData;
    // True at most once per request, and only while body bytes are still awaited; the flag is
    // cleared either way.
    const bool ask = m_continueRequested && waiting;
    m_continueRequested = false;
    return ask;
}

} // namespace sandbox
