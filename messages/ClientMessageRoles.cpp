/*
 * Gives a ClientMessage one of three roles through a shared helper, dropping whatever the message
 * held.
 */
#include "messages/ClientMessageRoles.h"

namespace TavrinoMessages {
namespace {

void setClientType(ClientMessage& message, ClientType type) {
    // Has to come first: clearing afterwards would wipe the type again.
    message.Clear();
    message.set_type(type);
}

}  // namespace

void setClientTypeLogSettings(ClientMessage& message) {
    setClientType(message, LogSettings);
}

void setClientTypeLogger(ClientMessage& message) {
    setClientType(message, Logger);
}

void setClientTypeAnalytics(ClientMessage& message) {
    setClientType(message, Analytics);
}

}  // namespace TavrinoMessages
