/*
 * Turns a message's Base64 "imagem" text into a MessagePicture and remembers the results in one
 * process-wide QCache. decodeMessagePicture decodes strictly and keeps no state. messagePicture
 * hashes the message's id and text into a cache key and decodes only on a miss; g_decodes counts
 * those misses.
 */
#include "design_system/widgets/desktop/chat/message_picture.h"

#include <QCache>
#include <QCryptographicHash>

namespace design {
namespace {
// Incremented only on cache misses in messagePicture.
int g_decodes = 0;

QCache<QByteArray, MessagePicture> &cache() {
    // Cost in kilobytes of pixels: about 64 MB of decoded pictures.
    static QCache<QByteArray, MessagePicture> c(64 * 1024);
    return c;
}
} // namespace

MessagePicture decodeMessagePicture(const std::optional<QString> &imagem) {
    MessagePicture out;
    if (!imagem || imagem->isEmpty()) return out;
    out.state = MessagePicture::State::broken;
    // Leading and trailing whitespace is removed before decoding.
    const QByteArray text = imagem->trimmed().toLatin1();
    // Text outside Latin-1 cannot be Base64; toLatin1 turns it into '?', which the strict decoder refuses.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Text that fails to decode, or decodes to no bytes, stays broken.
    if (!decoded || decoded.decoded.isEmpty()) return out;
    QImage image = QImage::fromData(decoded.decoded);
    if (image.isNull()) return out;
    out.state = MessagePicture::State::image;
    out.image = std::move(image);
    return out;
}

MessagePicture messagePicture(const core::MessageModel &message) {
    if (!message.imagem || message.imagem->isEmpty()) return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(message.id.toUtf8());
    // The separator keeps id "ab" with text "c" and id "a" with text "bc" from hashing the same
    // bytes.
    hash.addData(QByteArrayView("\n"));
    hash.addData(message.imagem->toUtf8());
    const QByteArray key = hash.result();
    if (const MessagePicture *cached = cache().object(key)) return *cached;
    ++g_decodes;
    auto *picture = new MessagePicture(decodeMessagePicture(message.imagem));
    // The cost is the image's size in KiB, at least 1, so a broken picture's null image still
    // counts against the cache.
    const int cost = qMax<qsizetype>(1, picture->image.sizeInBytes() / 1024);
    // The copy is taken before insert, because QCache takes ownership and may delete the object at
    // once if its cost exceeds the cache's limit.
    MessagePicture copy = *picture;
    cache().insert(key, picture, cost);
    return copy;
}

int messagePictureDecodeCount() { return g_decodes; }

} // namespace design
