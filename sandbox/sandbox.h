#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The fake backend: a cpp-httplib server on loopback with the sample data of sandbox/data. It runs
// on threads of its own; every method here is thread-safe.
namespace opac::sandbox {

using Json = nlohmann::ordered_json;

struct RecordedRequest {
    std::string method;
    std::string target;                              // path with query, as sent
    std::string path;                                // without the query
    std::multimap<std::string, std::string> headers; // names lower-cased
    std::string body;
    std::map<std::string, std::string> pathParams; // from ":name" parts of the route pattern
    std::multimap<std::string, std::string> query; // decoded query parameters

    std::optional<std::string> header(const std::string& name) const;
    std::optional<std::string> queryValue(const std::string& name) const;
};

// A failure served instead of the real answer.
struct Failure {
    int status = 0;   // 0: keep the real status
    std::string body; // used when status is set
    std::chrono::milliseconds delay{0};
    // Close the connection without an answer. Qt resends such a request by itself, once over HTTP
    // and three times over HTTPS; those resends (same method, target and body, within two seconds) are
    // dropped too, recorded like any request, and do not count towards `times`.
    bool dropConnection = false;
    bool brokenBody = false; // answer 200 with a body that is not JSON
};

// A body sent in pieces, as downloads are: with a length, chunked, or until the connection closes.
struct Stream {
    enum class Framing { Length, Chunked, UntilClose };
    std::string data;
    Framing framing = Framing::Length;
    size_t chunkSize = 64 * 1024;
    std::optional<size_t> stopAfter; // the connection closes once this many bytes are sent
    size_t pauseAfter = 0;           // a stall of `pause` once this many bytes are sent
    std::chrono::milliseconds pause{0};
    std::chrono::milliseconds chunkDelay{0}; // between two pieces
    // Set: the body is `generatedSize` bytes made piece by piece (never held whole) instead of `data`;
    // it fills `size` bytes from `offset`. Served with its length, so ranges are answered (206).
    std::function<void(size_t offset, char* out, size_t size)> generate = nullptr;
    size_t generatedSize = 0;
};

struct Response {
    int status = 200;
    std::string body; // JSON text unless contentType says otherwise
    std::string contentType = "application/json";
    std::multimap<std::string, std::string> headers;
    std::optional<Stream> stream = std::nullopt; // set: sent instead of `body`

    static Response json(int status, const Json& body);
};

class Sandbox;
using Handler = std::function<Response(const RecordedRequest& request, Sandbox& sandbox)>;

class Sandbox {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 0; // 0: any free port
        bool https = false;
        std::filesystem::path dataDir; // empty: the built-in sandbox/data folder
    };

    explicit Sandbox(Options options);
    Sandbox() : Sandbox(Options{}) {}
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Starts listening; false when the port cannot be bound. Returns once requests are accepted.
    bool start();
    void stop();

    int port() const;
    std::string baseUrl() const; // "http://127.0.0.1:<port>" or https
    // With https: the PEM of the certificate authority made at start, which signed the server's
    // certificate for 127.0.0.1 and localhost.
    std::string caCertificatePem() const;

    std::vector<RecordedRequest> requests() const;
    std::optional<RecordedRequest> lastRequest(const std::string& method, const std::string& path) const;
    void clearRequests();

    // Fails the next `times` requests whose method matches (empty: any) and whose path starts with
    // `pathPrefix`; times < 0: until cleared.
    void fail(const std::string& method, const std::string& pathPrefix, Failure failure, int times = 1);
    void clearFailures();

    // Adds or replaces a route. `pathPattern` is a cpp-httplib pattern ("/v1/opac/catalog/:id" or a
    // regular expression); a later registration replaces one of the same method and pattern and is
    // tried before every route registered earlier.
    void route(const std::string& method, const std::string& pathPattern, Handler handler);

    // The sample data: one document per file of the data folder, by file name without ".json".
    // Handlers read and change it under the sandbox's lock.
    std::filesystem::path dataDirectory() const;
    Json data(const std::string& name) const;
    void setData(const std::string& name, Json value);
    // Changes one document in place under the lock, so that concurrent requests do not lose changes.
    void updateData(const std::string& name, const std::function<void(Json&)>& change);

    // Access tokens ("<n>|<40 letters and digits>") of signed-in members. Login issues one; a test can
    // issue one directly to start signed in.
    std::string issueToken(const std::string& memberId);
    std::optional<std::string> memberIdForToken(const std::string& token) const;
    void revokeTokens();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// The folder of the built-in sample data.
std::filesystem::path defaultDataDir();

} // namespace opac::sandbox
