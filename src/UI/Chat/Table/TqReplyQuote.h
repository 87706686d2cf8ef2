#pragma once

#include <QtCore/QTimeZone>

#include <string>

class TqModelUserMessage;

namespace tq {

// The quote a reply starts with: a head with the sender's name and the
// message's time ("MM-dd HH:mm" in `zone`), then what the message was (its
// category's label, its text or shared link, a card's or an attachment's
// label). The caller puts it into an input, where the user writes below it.
std::string replyQuoteText(const TqModelUserMessage& message, const std::string& senderName,
                           const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace tq
