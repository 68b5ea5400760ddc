#pragma once

// The kinds of message panel. The order is part of the contract: the icon is
// chosen by position (see handlerIcon).
namespace design {

enum class HandlerType {
    emptyFreight,
    noLocation,  // no screen of this system shows it
    emptyChat,   // no screen of this system shows it
    info,
    error,
};

} // namespace design
