#pragma once

#include "webdav/SessionSender.h"

namespace webdavtest {

// A session sender whose heartbeat beats every second instead of every ten.
class QuickSender : public WebDav::Connection::DefaultSessionSender {
public:
    using DefaultSessionSender::DefaultSessionSender;

    WebDav::RequestOptions defaultOptions() const override {
        WebDav::RequestOptions options = DefaultSessionSender::defaultOptions();
        options.keepAliveTimeoutSeconds = 2;
        return options;
    }
};

}  // namespace webdavtest
