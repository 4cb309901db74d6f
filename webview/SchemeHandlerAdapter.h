#pragma once

#include <QtWebEngineCore/QWebEngineUrlSchemeHandler>

#include <memory>
#include <string>

class SchemeHandlerFactory;

// Answers the engine's requests of one custom scheme through the factory's
// resource handlers: a handler's 200 becomes the reply, read through the
// handler as the engine asks for bytes; anything else fails the request as
// not found.
class SchemeHandlerAdapter : public QWebEngineUrlSchemeHandler {
public:
    SchemeHandlerAdapter(std::string schemeName, std::shared_ptr<SchemeHandlerFactory> factory);

    void setFactory(std::shared_ptr<SchemeHandlerFactory> factory);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    std::string schemeName_;
    std::shared_ptr<SchemeHandlerFactory> factory_;
};
