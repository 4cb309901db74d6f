/*
 * Stands in for a browser in tests by appending loads, scripts, closes and process messages to
 * public lists in call order. It never calls a client back, so a test must trigger such callbacks
 * itself.
 */
#pragma once

#include "webview/Browser.h"
#include "webview/ProcessMessage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <functional>
#include <string>
#include <thread>
#include <vector>

// A browser without an engine: records what is asked of it and hands its
// process messages to a callback.
class FakeBrowser : public Browser {
public:
    // Clients tell browsers apart by this number, so browsers used together need different ones.
    explicit FakeBrowser(int id, bool popup = false) : id_(id), popup_(popup) {}

    int GetIdentifier() const override { return id_; }
    bool IsPopup() const override { return popup_; }
    void LoadURL(const std::string& url) override { loaded.push_back(url); }
    std::string GetURL() const override { return loaded.empty() ? std::string() : loaded.back(); }
    void ExecuteJavaScript(const std::string& code) override { scripts.push_back(code); }
    // The script is recorded with the executed ones, but its callback is never run, so code
    // waiting for a result gets none.
    void EvaluateJavaScript(const std::string& code, std::function<void(const std::string&)>) override {
        scripts.push_back(code);
    }
    void StopLoad() override {}
    void CloseBrowser(bool force) override {
        closes.push_back(force);
        closedOnThread = QThread::currentThread();
    }
    void SetFocus(bool) override {}
    QWidget* GetWindowHandle() const override { return nullptr; }
    void SendProcessMessage(const ProcessMessage& message) override { messages.push_back(message); }

    std::vector<std::string> loaded;
    std::vector<std::string> scripts;
    std::vector<bool> closes;
    // Thread of the latest close, null before the first.
    QThread* closedOnThread = nullptr;
    std::vector<ProcessMessage> messages;

private:
    int id_;
    bool popup_;
};
