#pragma once

#include "messages/ClientMessage.pb.h"

namespace TavrinoMessages {

// Each clears the message and names the role of a new connection in its
// first message.
void setClientTypeLogSettings(ClientMessage& message);
void setClientTypeLogger(ClientMessage& message);
void setClientTypeAnalytics(ClientMessage& message);

}  // namespace TavrinoMessages
