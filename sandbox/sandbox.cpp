#include "sandbox.h"

#include "certificates.h"
#include "routes.h"

#include <httplib.h>
#include <openssl/rand.h>

#include <arpa/inet.h>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <limits>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

namespace opac::sandbox {

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const auto it = headers.find(lower);
    if (it == headers.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> RecordedRequest::queryValue(const std::string& name) const {
    const auto it = query.find(name);
    if (it == query.end())
        return std::nullopt;
    return it->second;
}

Response Response::json(int status, const Json& body) {
    Response response;
    response.status = status;
    // Text from a request may not be valid UTF-8; it must not turn a reply into an exception.
    response.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    return response;
}

namespace {

// Bodies from this size on are sent without compression (see where it is used).
constexpr size_t kCompressedUpTo = 256 * 1024;

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent-decoding of one path segment ("+" stays as it is in paths).
std::string decodeSegment(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

struct Route {
    std::string method;
    std::string pattern;
    std::regex regex;
    std::vector<std::string> paramNames; // empty for plain regular expressions
    Handler handler;
};

// "/v1/opac/catalog/:id" becomes "/v1/opac/catalog/([^/]+)" with the name "id"; anything else is
// taken as a regular expression whose groups are named "1", "2", ...
Route makeRoute(const std::string& method, const std::string& pattern, Handler handler) {
    Route route{method, pattern, {}, {}, std::move(handler)};
    std::string expression;
    size_t start = 0;
    bool named = false;
    while (start <= pattern.size()) {
        const size_t slash = pattern.find('/', start);
        const std::string segment =
            pattern.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment.size() > 1 && segment[0] == ':') {
            route.paramNames.push_back(segment.substr(1));
            expression += "([^/]+)";
            named = true;
        } else {
            expression += segment;
        }
        if (slash == std::string::npos)
            break;
        expression += '/';
        start = slash + 1;
    }
    route.regex = std::regex(named ? expression : pattern);
    return route;
}

// The socket of the connection a request came in on, found by its two ends. cpp-httplib hands the
// handler no socket, and a dropped connection needs one.
// remotePort < 0: every connection accepted on localPort.
// shutDown: shut each one down right when it is found, while it is known to be ours (workers close
// and the system reuses descriptors all the time).
std::vector<int> findConnectionSockets(int localPort, int remotePort, bool shutDown = false) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return {};
    std::vector<int> found;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0')
            continue;
        struct stat info {};
        if (fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        sockaddr_storage local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            continue;
        auto portOf = [](const sockaddr_storage& address) {
            if (address.ss_family == AF_INET)
                return static_cast<int>(ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port));
            if (address.ss_family == AF_INET6)
                return static_cast<int>(ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port));
            return -1;
        };
        if (portOf(local) == localPort && (remotePort < 0 || portOf(peer) == remotePort)) {
            found.push_back(static_cast<int>(fd));
            if (shutDown)
                ::shutdown(static_cast<int>(fd), SHUT_RDWR);
        }
    }
    closedir(dir);
    return found;
}

struct ActiveFailure {
    std::string method;
    std::string pathPrefix;
    Failure failure;
    int remaining;
};

std::string randomToken(size_t length) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    while (out.size() < length) {
        unsigned char buffer[64];
        if (RAND_bytes(buffer, sizeof buffer) != 1)
            throw std::runtime_error("sandbox: no random bytes");
        for (unsigned char b : buffer) {
            // 248 = 4 * 62: rejecting the rest keeps every letter equally likely.
            if (b < 248 && out.size() < length)
                out.push_back(alphabet[b % 62]);
        }
    }
    return out;
}

} // namespace

struct Sandbox::Impl {
    Options options;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    int port = 0;
    std::string caPem;

    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::vector<RecordedRequest> requests;
    std::vector<ActiveFailure> failures;
    std::vector<Route> routes;
    std::map<std::string, Json> data;
    std::map<std::string, std::string> tokens;
    long tokenCount = 0;

    // Clients resend a request by themselves when its connection closes before any answer (Qt once
    // over HTTP, three times over TLS). Those resends are dropped as well, so the client sees the failure.
    struct Resend {
        std::string method, target, body;
        std::chrono::steady_clock::time_point deadline;
        int left;
    };
    std::vector<Resend> resends;

    void handle(const httplib::Request& req, httplib::Response& res, Sandbox& sandbox);
    void serveStream(httplib::Response& res, Stream stream, const std::string& contentType);
    bool takeResend(const httplib::Request& req);
    void drop(const httplib::Request& req, httplib::Response& res);
    std::optional<Failure> takeFailure(const std::string& method, const std::string& path);
    bool wait(std::chrono::milliseconds delay);
};

std::optional<Failure> Sandbox::Impl::takeFailure(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex);
    for (auto it = failures.begin(); it != failures.end(); ++it) {
        if (!it->method.empty() && it->method != method)
            continue;
        if (path.compare(0, it->pathPrefix.size(), it->pathPrefix) != 0)
            continue;
        Failure failure = it->failure;
        if (it->remaining > 0 && --it->remaining == 0)
            failures.erase(it);
        return failure;
    }
    return std::nullopt;
}

bool Sandbox::Impl::takeResend(const httplib::Request& req) {
    std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(resends, [now](const Resend& resend) { return resend.deadline < now; });
    const auto it = std::find_if(resends.begin(), resends.end(), [&req](const Resend& resend) {
        return resend.method == req.method && resend.target == req.target && resend.body == req.body;
    });
    if (it == resends.end())
        return false;
    if (--it->left == 0)
        resends.erase(it);
    return true;
}

void Sandbox::Impl::drop(const httplib::Request& req, httplib::Response& res) {
    int fd = -1;
    if (req.ssl)
        fd = SSL_get_fd(req.ssl);
    if (fd < 0) {
        const auto sockets = findConnectionSockets(req.local_port, req.remote_port);
        fd = sockets.empty() ? -1 : sockets.front();
    }
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    res.status = 500;
}

// False when the sandbox stops during the wait.
bool Sandbox::Impl::wait(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    return !stopped.wait_for(lock, delay, [this] { return stopping; });
}

void Sandbox::Impl::handle(const httplib::Request& req, httplib::Response& res, Sandbox& sandbox) {
    RecordedRequest request;
    request.method = req.method;
    request.target = req.target;
    request.path = req.path;
    for (const auto& [name, value] : req.headers) {
        const std::string lower = lowerCase(name);
        // cpp-httplib adds the ends of the connection as headers of its own.
        if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr" ||
            lower == "local_port")
            continue;
        request.headers.emplace(lower, value);
    }
    request.body = req.body;
    for (const auto& [name, value] : req.params)
        request.query.emplace(name, value);
    const std::string rawPath = req.target.substr(0, req.target.find('?'));
    const std::string method = req.method == "HEAD" ? "GET" : req.method;

    Handler handler;
    {
        std::lock_guard lock(mutex);
        for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
            if (it->method != method)
                continue;
            std::smatch match;
            if (!std::regex_match(rawPath, match, it->regex))
                continue;
            for (size_t i = 1; i < match.size(); ++i) {
                const std::string name =
                    i - 1 < it->paramNames.size() ? it->paramNames[i - 1] : std::to_string(i);
                request.pathParams[name] = decodeSegment(match[i].str());
            }
            handler = it->handler;
            break;
        }
        requests.push_back(request);
    }

    if (takeResend(req)) {
        drop(req, res);
        return;
    }
    if (const auto failure = takeFailure(req.method, req.path)) {
        if (failure->delay.count() > 0 && !wait(failure->delay)) {
            res.status = 503;
            return;
        }
        if (failure->dropConnection) {
            {
                std::lock_guard lock(mutex);
                resends.push_back({req.method, req.target, req.body,
                                   std::chrono::steady_clock::now() + std::chrono::seconds(2),
                                   options.https ? 3 : 1});
            }
            drop(req, res);
            return;
        }
        if (failure->brokenBody) {
            res.status = failure->status != 0 ? failure->status : 200;
            res.set_content("<html><body>Service temporarily unavailable", "application/json");
            return;
        }
        if (failure->status != 0) {
            res.status = failure->status;
            res.set_content(failure->body, "application/json");
            return;
        }
    }

    Response response;
    if (!handler) {
        response = Response::json(404, Json{{"message", "Not found."}});
    } else {
        try {
            response = handler(request, sandbox);
        } catch (const std::exception& error) {
            response = Response::json(
                500, Json{{"message", std::string("Sandbox handler failed: ") + error.what()}});
        }
    }
    // A whole body asked for in part: cpp-httplib answers 206 with the range only while the status is
    // left to it (players seek in lent audio that way).
    const bool whole = !response.stream || response.stream->generate;
    if (!(response.status == 200 && whole && req.has_header("Range")))
        res.status = response.status;
    for (const auto& [name, value] : response.headers)
        res.set_header(name, value);
    if (response.stream) {
        serveStream(res, std::move(*response.stream), response.contentType);
    } else if (response.body.size() >= kCompressedUpTo) {
        // cpp-httplib compresses a body at brotli's best quality: seconds a megabyte, past the
        // client's request deadline on a busy machine. A big body goes out as it is, with its length.
        Stream plain;
        plain.data = std::move(response.body);
        plain.chunkSize = 1024 * 1024;
        serveStream(res, std::move(plain), response.contentType);
    } else {
        res.set_content(response.body, response.contentType);
    }
}

void Sandbox::Impl::serveStream(httplib::Response& res, Stream stream, const std::string& contentType) {
    auto shared = std::make_shared<Stream>(std::move(stream));
    auto paused = std::make_shared<bool>(false);
    // One piece from `offset`; false ends the answer there (a cut when bytes are left).
    // `wanted`: at most this many bytes (the rest of an asked-for range).
    auto piece = [this, shared, paused](size_t offset, httplib::DataSink& sink,
                                        size_t wanted = std::numeric_limits<size_t>::max()) {
        const Stream& s = *shared;
        const size_t size = s.generate ? s.generatedSize : s.data.size();
        if (s.stopAfter && offset >= *s.stopAfter)
            return false;
        if (offset >= size) {
            // Without a length or chunks only the closed connection ends the body, and cpp-httplib
            // would hold it open until its read time-out.
            if (s.framing == Stream::Framing::UntilClose)
                return false;
            sink.done();
            return true;
        }
        if (offset > 0 && s.chunkDelay.count() > 0 && !wait(s.chunkDelay))
            return false;
        if (s.pause.count() > 0 && !*paused && offset >= s.pauseAfter) {
            *paused = true;
            if (!wait(s.pause))
                return false;
        }
        size_t end = size;
        if (s.stopAfter)
            end = std::min(end, *s.stopAfter);
        if (s.pause.count() > 0 && !*paused)
            end = std::min(end, s.pauseAfter);
        const size_t length = std::min({s.chunkSize, end - offset, wanted});
        if (!s.generate)
            return sink.write(s.data.data() + offset, length);
        std::string buffer(length, '\0');
        s.generate(offset, buffer.data(), length);
        return sink.write(buffer.data(), length);
    };
    switch (shared->framing) {
    case Stream::Framing::Length: {
        const size_t size = shared->generate ? shared->generatedSize : shared->data.size();
        if (size == 0) {
            res.set_content("", contentType); // a provider of length 0 would be served without one
            break;
        }
        res.set_content_provider(size, contentType,
                                 [piece](size_t offset, size_t wanted, httplib::DataSink& sink) {
                                     return piece(offset, sink, wanted);
                                 });
        break;
    }
    case Stream::Framing::Chunked:
        res.set_chunked_content_provider(contentType, piece);
        break;
    case Stream::Framing::UntilClose:
        res.set_header("Connection", "close");
        res.set_content_provider(contentType, piece);
        break;
    }
}

Sandbox::Sandbox(Options options) : _impl(std::make_unique<Impl>()) {
    _impl->options = std::move(options);
    if (_impl->options.dataDir.empty())
        _impl->options.dataDir = defaultDataDir();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(_impl->options.dataDir, error)) {
        if (entry.path().extension() != ".json")
            continue;
        std::ifstream in(entry.path());
        try {
            _impl->data[entry.path().stem().string()] = Json::parse(in);
        } catch (const Json::parse_error& parseError) {
            throw std::runtime_error("sandbox data " + entry.path().string() + ": " + parseError.what());
        }
    }
    registerAuthRoutes(*this);
    registerOpacRoutes(*this);
    registerCatalogRoutes(*this);
    registerLibraryRoutes(*this);
    registerSavedSearchRoutes(*this);
    registerUpdateRoutes(*this);
    registerReadingRoomRoutes(*this);
    registerAccountRoutes(*this);
    registerDigitalRoutes(*this);
    registerServiceRoutes(*this);
    registerCardRoutes(*this);
    registerShelfRoutes(*this);
}

Sandbox::~Sandbox() {
    stop();
}

bool Sandbox::start() {
    if (_impl->server)
        return true;
    // A dropped connection makes the server write into a closed socket.
    std::signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<httplib::Server> server;
    if (_impl->options.https) {
        Certificates certificates = makeCertificates();
        auto ssl =
            std::make_unique<httplib::SSLServer>(certificates.serverCert.get(), certificates.serverKey.get());
        if (!ssl->is_valid())
            return false;
        _impl->caPem = certificates.caPem;
        server = std::move(ssl);
    } else {
        server = std::make_unique<httplib::Server>();
    }
    // cpp-httplib's default also sets SO_REUSEPORT, which would let a second sandbox share the port.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Without it small replies wait for the client's delayed acknowledgement (tens of ms each).
    server->set_tcp_nodelay(true);
    // Each connection holds a thread of the pool for as long as the client keeps it alive (5 s), and
    // the program opens up to six per network manager (it has two) besides a test's own: with
    // cpp-httplib's eight threads a request could wait seconds for one.
    server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
        _impl->handle(req, res, *this);
    };
    server->Get(".*", dispatch);
    server->Post(".*", dispatch);
    server->Put(".*", dispatch);
    server->Patch(".*", dispatch);
    server->Delete(".*", dispatch);
    server->Options(".*", dispatch);

    int port = _impl->options.port;
    if (port == 0) {
        port = server->bind_to_any_port(_impl->options.host);
        if (port <= 0)
            return false;
    } else if (!server->bind_to_port(_impl->options.host, port)) {
        return false;
    }
    {
        std::lock_guard lock(_impl->mutex);
        _impl->stopping = false;
    }
    _impl->port = port;
    _impl->server = std::move(server);
    // The socket listens from here on; connections wait in its backlog until the loop accepts them.
    _impl->listener = std::thread([raw = _impl->server.get()] { raw->listen_after_bind(); });
    // stop() only ends a loop that already runs.
    while (!_impl->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void Sandbox::stop() {
    if (!_impl->server)
        return;
    {
        std::lock_guard lock(_impl->mutex);
        _impl->stopping = true;
    }
    _impl->stopped.notify_all();
    _impl->server->stop();
    // Connections kept alive would hold the server's threads until their timeout.
    findConnectionSockets(_impl->port, -1, true);
    if (_impl->listener.joinable())
        _impl->listener.join();
    _impl->server.reset();
}

int Sandbox::port() const {
    return _impl->port;
}

std::string Sandbox::baseUrl() const {
    return std::string(_impl->options.https ? "https://" : "http://") + _impl->options.host + ":" +
           std::to_string(_impl->port);
}

std::string Sandbox::caCertificatePem() const {
    return _impl->caPem;
}

std::vector<RecordedRequest> Sandbox::requests() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->requests;
}

std::optional<RecordedRequest> Sandbox::lastRequest(const std::string& method,
                                                    const std::string& path) const {
    std::lock_guard lock(_impl->mutex);
    for (auto it = _impl->requests.rbegin(); it != _impl->requests.rend(); ++it) {
        if (it->method == method && it->path == path)
            return *it;
    }
    return std::nullopt;
}

void Sandbox::clearRequests() {
    std::lock_guard lock(_impl->mutex);
    _impl->requests.clear();
}

void Sandbox::fail(const std::string& method, const std::string& pathPrefix, Failure failure, int times) {
    if (times == 0)
        return;
    std::lock_guard lock(_impl->mutex);
    _impl->failures.push_back({method, pathPrefix, std::move(failure), times});
}

void Sandbox::clearFailures() {
    std::lock_guard lock(_impl->mutex);
    _impl->failures.clear();
}

void Sandbox::route(const std::string& method, const std::string& pathPattern, Handler handler) {
    Route route = makeRoute(method, pathPattern, std::move(handler));
    std::lock_guard lock(_impl->mutex);
    // The newest registration wins: a route registered again moves above every earlier one.
    std::erase_if(_impl->routes, [&](const Route& existing) {
        return existing.method == method && existing.pattern == pathPattern;
    });
    _impl->routes.push_back(std::move(route));
}

std::filesystem::path Sandbox::dataDirectory() const {
    return _impl->options.dataDir;
}

Json Sandbox::data(const std::string& name) const {
    std::lock_guard lock(_impl->mutex);
    const auto it = _impl->data.find(name);
    return it == _impl->data.end() ? Json() : it->second;
}

void Sandbox::setData(const std::string& name, Json value) {
    std::lock_guard lock(_impl->mutex);
    _impl->data[name] = std::move(value);
}

void Sandbox::updateData(const std::string& name, const std::function<void(Json&)>& change) {
    std::lock_guard lock(_impl->mutex);
    change(_impl->data[name]);
}

std::string Sandbox::issueToken(const std::string& memberId) {
    std::lock_guard lock(_impl->mutex);
    std::string token = std::to_string(++_impl->tokenCount) + "|" + randomToken(40);
    _impl->tokens[token] = memberId;
    return token;
}

std::optional<std::string> Sandbox::memberIdForToken(const std::string& token) const {
    std::lock_guard lock(_impl->mutex);
    const auto it = _impl->tokens.find(token);
    if (it == _impl->tokens.end())
        return std::nullopt;
    return it->second;
}

void Sandbox::revokeTokens() {
    std::lock_guard lock(_impl->mutex);
    _impl->tokens.clear();
}

std::filesystem::path defaultDataDir() {
    return OPAC_SANDBOX_DATA_DIR;
}

} // namespace opac::sandbox
