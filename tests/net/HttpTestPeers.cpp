/*
 * Supplies the servers, proxies and recorder that the HTTP tests talk to, all on 127.0.0.1. A peer
 * built on httplib registers its routes in its constructor; start then binds a free port and
 * begins to serve, so its url is of use only afterwards. The handlers run on the server's threads,
 * beside the test: a gate lets the test hold the slow route half way, and a mutex guards the user
 * names that are collected. On the client's side the recorder turns either callback of a
 * connection into one numbered outcome to wait for.
 */
#include "tests/net/HttpTestPeers.h"

#include "tests/peers/ListeningProgram.h"
#include "tests/peers/LoopbackListener.h"
#include "tests/support/TestSupport.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace httptest {
namespace {

// Adds six bits per character and gives out a byte as soon as eight are there. For YWI= the values
// 24 and 22 make twelve bits, whose upper eight are 97, or a. Four bits stay, the value 8 makes
// them ten, and the upper eight of those are 98, or b.
std::string base64Decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        std::string::size_type value = alphabet.find(c);
        // Padding ends the text, and so does any other character outside the alphabet. Bits left
        // over by then are dropped.
        if (value == std::string::npos)
            break;
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Bits already given out stay in the buffer above the new ones, so the mask is needed
            // to cut them off.
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace

HttpPeer::HttpPeer() : server_(std::make_unique<httplib::Server>()) {}

HttpPeer::HttpPeer(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())), secure_(true) {}

HttpPeer::~HttpPeer() {
    // A handler still waiting at the gate would keep its thread for up to 30 seconds. Opening the
    // gate first lets it finish before the listener is stopped.
    openGate();
    listening_.stop();
}

bool HttpPeer::start() {
    // A secure server whose certificate or key could not be loaded is not valid, and the failure
    // shows here, not in the constructor.
    if (!server_->is_valid())
        return false;
    // Generous for a machine under load: a secure server's handshake waits
    // this long for each of the client's messages, which through a proxy's
    // tunnel pass two more processes, and a proxy may send a request's
    // lines in several writes. The connection's client closes each
    // connection after its answer, so stopping does not wait for them.
    server_->set_read_timeout(std::chrono::seconds(10));
    server_->set_write_timeout(std::chrono::seconds(10));
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        return false;
    return listening_.start(*server_);
}

std::string HttpPeer::url(const std::string& path) const {
    return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpPeer::waitAtGate() {
    // The limit keeps a test that does not open the gate from holding the server's thread for
    // good. When it runs out, the handler simply goes on.
    gate_.wait(std::chrono::seconds(30));
}

// Lets a test wait until a handler has reached the gate, and so act while the request is known to
// be unfinished.
int HttpPeer::arrivedAtGate() {
    return gate_.arrivals();
}

void HttpPeer::openGate() {
    gate_.open();
}

OriginServer::OriginServer() {
    addRoutes();
}

OriginServer::OriginServer(const std::string& certFile, const std::string& keyFile) : HttpPeer(certFile, keyFile) {
    addRoutes();
}

void OriginServer::addRoutes() {
    // The texts are the ones the tests compare with: /status/404 answers with status 404 as its
    // body, 500 has a JSON body, and 204 has none.
    server().Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.status = std::stoi(request.matches[1]);
        if (response.status == 500)
            response.set_content(R"({"error":"broken"})", "application/json");
        else if (response.status != 204)
            response.set_content("status " + request.matches[1].str(), "text/plain");
    });
    server().Get("/redirect", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/status/201");
    });
    // A header that did not arrive reads as an empty string, so its place between the bars stays
    // and the fields can still be told apart.
    auto echo = [](const httplib::Request& request, httplib::Response& response) {
        response.set_header("X-Test", "yes");
        response.set_header("Set-Cookie", "token=SERVERSECRET; Path=/");
        response.set_content(request.method + "|" + request.get_header_value("User-Agent") + "|" +
                                 request.get_header_value("Cookie") + "|" + request.get_header_value("X-Order") +
                                 "|" + request.get_header_value("Content-Type") + "|" + request.body,
                             "text/plain");
    };
    server().Get("/echo", echo);
    server().Post("/echo", echo);
    server().Put("/echo", echo);
    server().Get("/via", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.get_header_value("Via"), "text/plain");
    });
    server().Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
        // The provider is called again until it reports the end, with the number of bytes written
        // so far. The first call gets 0 and writes six bytes; the next gets 6 and waits at the
        // gate. So the client has the first part while the rest is held back.
        response.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) {
                sink.write("first ", 6);
                return true;
            }
            waitAtGate();
            sink.write("rest", 4);
            // Ends the chunked body. Without it the provider would be called once more and would
            // write the rest again.
            sink.done();
            return true;
        });
    });
}

RefusingProxy::RefusingProxy() {
    auto refuse = [this](const httplib::Request& request, httplib::Response& response) {
        // Stays empty for a request without credentials, and is recorded all the same, so the list
        // has one entry for each request handled here.
        std::string user;
        const std::string credentials = request.get_header_value("Proxy-Authorization");
        if (credentials.rfind("Basic ", 0) == 0) {
            const std::string decoded = base64Decode(credentials.substr(6));
            // Keeps what stands before the first colon and leaves the password out of the record.
            user = decoded.substr(0, decoded.find(':'));
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            userNames_.push_back(user);
        }
        response.status = 407;
        // Names Basic as the login the proxy wants, the one form the handler above can read.
        response.set_header("Proxy-Authenticate", "Basic realm=\"test\"");
        response.set_content("refused", "text/plain");
    };
    // A client sends a proxy the whole url in place of a path, so the pattern has to match
    // anything.
    server().Get(".*", refuse);
    server().Post(".*", refuse);
}

std::vector<std::string> RefusingProxy::userNames() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Hands out a copy made under the lock, so the caller can read it while further requests are
    // being recorded.
    return userNames_;
}

void RefusingProxy::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    userNames_.clear();
}

AuthenticatingProxy::AuthenticatingProxy(const std::string& user, const std::string& password)
    : user_(user), password_(password) {}

bool AuthenticatingProxy::start() {
    const std::string program = testsupport::findProgram("tinyproxy");
    if (program.empty())
        return false;
    const std::string config = testsupport::rootPath("tinyproxy/tinyproxy.conf");
    unsigned short port = 0;
    // The function given here writes the configuration for the port it is handed and returns the
    // command line, so the file and the program agree on the port. The option -d keeps tinyproxy
    // in the foreground, so the process started is the proxy itself.
    const bool started = testpeers::startListeningProgram(
        process_, port,
        [&](unsigned short port) {
            testsupport::writeFile(config, "Port " + std::to_string(port) +
                                               "\n"
                                               "Listen 127.0.0.1\n"
                                               "Timeout 30\n"
                                               "MaxClients 20\n"
                                               "LogLevel Info\n"
                                               "LogFile \"" +
                                               testsupport::rootPath("tinyproxy/tinyproxy.log") +
                                               "\"\n"
                                               "BasicAuth " +
                                               user_ + " " + password_ + "\n");
            return std::vector<std::string>{program, "-d", "-c", config};
        },
        testsupport::rootPath("tinyproxy/output.log"));
    port_ = port;
    return started;
}

std::string AuthenticatingProxy::hostAndPort() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::string AuthenticatingProxy::log() const {
    // Joins the proxy's own log with what the program printed, since a configuration it cannot
    // read may be reported only in its output.
    return testsupport::readFile(testsupport::rootPath("tinyproxy/tinyproxy.log")) +
           testsupport::readFile(testsupport::rootPath("tinyproxy/output.log"));
}

// Listens without accepting: the system completes up to a backlog of connections by itself, and no
// code here reads from them or answers.
SilentSocket::SilentSocket() {
    unsigned short port = 0;
    fd_ = testpeers::listenOnLoopback(16, port);
    if (fd_ >= 0)
        port_ = port;
}

SilentSocket::~SilentSocket() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The callbacks hold a pointer to this recorder, so it has to outlive the connection, or at least
// the connection's last request. Callbacks set earlier are replaced.
void OutcomeRecorder::attach(MovaroWinToolkit::HttpConnection& connection) {
    connection.SetResponseCallback(
        [this](const std::string& body, const std::optional<unsigned>& status, const std::string& headers) {
            add(Outcome{true, body, status, headers});
        });
    connection.SetErrorCallback([this](const std::optional<unsigned>& status) {
        add(Outcome{false, std::string(), status, std::string()});
    });
}

void OutcomeRecorder::add(Outcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    outcomes_.push_back(std::move(outcome));
}

// Outcomes are numbered from 1, so the count must not be 0. They are only appended, so the one
// asked for keeps its place even if more arrive between the wait and the read.
std::optional<Outcome> OutcomeRecorder::wait(std::size_t count) {
    // The parameter hides the method of the same name, hence this->. The method takes the mutex
    // itself, so the lock may be taken only after the wait, which also leaves the callbacks free
    // to add outcomes meanwhile.
    if (!testsupport::waitFor([&] { return this->count() >= count; }))
        return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    return outcomes_[count - 1];
}

std::size_t OutcomeRecorder::count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return outcomes_.size();
}

}  // namespace httptest
