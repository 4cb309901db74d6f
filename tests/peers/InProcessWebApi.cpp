#include "tests/peers/InProcessWebApi.h"

#include "site/ErrorCode.h"
#include "site/MVSiteRequestHandler.h"
#include "tests/peers/StandInWebApi.h"

#include <string>

namespace testpeers {

InProcessWebApi::InProcessWebApi(StandInWebApi& webApi) : webApi_(webApi) {}

MVHTTPResult InProcessWebApi::perform(const Site::Request& request, const Site::CancellationCheck& /*check*/) {
    if (request.kind != Site::Request::Get && request.kind != Site::Request::Post) {
        MVHTTPResult refused;
        refused.error = Site::NotCarriedOut;
        return refused;
    }
    const StandInWebApi::Reply reply =
        webApi_.answer(request.kind == Site::Request::Post ? "POST" : "GET", request.path, request.headers,
                       std::string(request.body.begin(), request.body.end()));
    // The connection hands over 200 and 201 as responses and every other
    // status as an error, with the body that came.
    const bool delivered = reply.status == 200 || reply.status == 201;
    return MVSiteRequestHandler::resultFor(static_cast<unsigned>(reply.status), delivered, reply.body);
}

}  // namespace testpeers
