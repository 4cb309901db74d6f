#pragma once

#include "site/API.h"
#include "site/RequestHandler.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devicetest {

// The web API's device list and storage accounting in the test's own process:
// one watch whose storage listing carries a version that every accepted
// reservation moves on. A reservation with another version is answered 400,
// and with noSpace set 400 with the error code 1011.
class FakeWebApi final : public Site::RequestHandler {
public:
    struct Service {
        std::string id;
        std::string name;
        uint64_t bytes = 0;
        int count = 0;
    };

    MVHTTPResult perform(const Site::Request& request, const Site::CancellationCheck& check) override;

    // A web API client that signs its requests and sends them here.
    static std::shared_ptr<Site::API> makeApi(const std::shared_ptr<FakeWebApi>& handler);

    void setServices(std::vector<Service> services);
    void setDevicesBody(const std::string& body);
    void setNoSpace(bool noSpace);
    // The next reservations find the version moved on by another client.
    void changeVersionBeforePuts(int count);
    // Replaces the version without changing anything else.
    void bumpVersion();

    int count(const std::string& endpoint) const;
    std::vector<std::string> putBodies() const;

private:
    std::string storageBody(bool withDetails) const;
    MVHTTPResult answerPut(const std::string& serviceId, const std::string& body);

    mutable std::mutex mutex_;
    uint64_t totalBytes_ = 1000000;
    int version_ = 1;
    std::vector<Service> services_;
    std::string devicesBody_ = "[]";
    bool noSpace_ = false;
    int versionChanges_ = 0;
    std::map<std::string, int> counts_;
    std::vector<std::string> putBodies_;
};

}  // namespace devicetest
