#pragma once

#include "site/RequestHandler.h"

namespace testpeers {

class StandInWebApi;

// Hands the web API client's requests straight to the stand-in web API, with
// no socket, TLS or thread between them: for the checks that make the sync's
// web API calls by the thousand and weigh what the stand-in then holds, not
// how the requests travelled. Answers come back as the program's HTTPS
// handler returns them. The stand-in outlives the handler.
class InProcessWebApi final : public Site::RequestHandler {
public:
    explicit InProcessWebApi(StandInWebApi& webApi);

    MVHTTPResult perform(const Site::Request& request, const Site::CancellationCheck& check) override;

private:
    StandInWebApi& webApi_;
};

}  // namespace testpeers
