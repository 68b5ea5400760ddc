#pragma once

#include "core/models/chats/message_model.h"

#include <QImage>

namespace design {

// The picture of a chat message, decoded from its "imagem" text. The text
// comes from the drivers' application too, so anything can be in it: null or
// "" is no picture, and text that is not Base64 or bytes that are no picture
// are a broken picture, never an error.
struct MessagePicture {
    enum class State { none, image, broken };
    State state = State::none;
    QImage image;
};

// Decodes strictly; no cache.
MessagePicture decodeMessagePicture(const std::optional<QString> &imagem);

// Decodes once per message and keeps the result, so a thread that rebuilds
// its cards does not decode every picture again. Keyed by the message's id
// and the text itself, so an edited text is decoded afresh.
MessagePicture messagePicture(const core::MessageModel &message);

// How many decodes messagePicture has done (for checking the cache).
int messagePictureDecodeCount();

} // namespace design
