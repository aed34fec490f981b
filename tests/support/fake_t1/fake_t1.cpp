// A stand-in for the vendor's culling-data service on 127.0.0.1, for the sharing tests and the
// end-to-end run: the status switch and profile (or 404), the deletion with a scripted number of
// "more" answers, part uploads kept by path, scripted faults per route (a status with
// Retry-After and an error code, or a dropped connection), and a log of every request.
//
//   corvane-fake-t1 --port 0    prints "listening http://127.0.0.1:PORT"
//
// Control routes (not logged):
//   POST /__fake/config   {"status":"enabled"|"disabled"|"absent","profile":"full"|"lean"|null,"more":N}
//   POST /__fake/script   {"route":"status"|"delete"|"put","status":503,"retryAfter":"5","error":"t1_disabled",
//                          "drop":false,"count":1}   faults are taken in order
//   GET  /__fake/requests [{"method","path","authorization","userAgent","contentType","body"}]
//   GET  /__fake/parts    {"<path>": "<body>"}
//   POST /__fake/reset    forgets the log, the parts and the faults

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>

#include "json/parse.hpp"
#include "json/write.hpp"

namespace {

using folio_harbor::json::Array;
using folio_harbor::json::Object;
using folio_harbor::json::Value;

// A scripted fault for the status, delete or put route. With drop set the connection is cut, and
// status, retry_after and error are not used.
struct Fault {
    std::string route;
    int status = 503;
    std::string retry_after;
    std::string error;
    bool drop = false;
    int count = 1;
};

struct Logged {
    std::string method, path, authorization, user_agent, content_type, body;
};

// State shared by the threads on which httplib runs the handlers, guarded by mutex. take does not
// lock, so its caller must.
struct Model {
    std::mutex mutex;
    std::string status = "enabled";
    std::optional<std::string> profile = "lean";
    int more = 0;      // deletion answers with "more" true still to give
    int more_set = 0;  // as configured, given again after each finished deletion
    std::deque<Fault> faults;
    std::vector<Logged> log;
    std::map<std::string, std::string> parts;

    // Finds the oldest fault of this route and passes over those of other routes. The fault is
    // copied before the erase destroys the original. With count 2 it hits two requests and is
    // gone; a count of 0 still hits one.
    std::optional<Fault> take(const std::string& route) {
        for (auto it = faults.begin(); it != faults.end(); ++it)
            if (it->route == route) {
                Fault fault = *it;
                if (--it->count <= 0) faults.erase(it);
                return fault;
            }
        return std::nullopt;
    }
};

Model model;

std::string text_of(const Value& v, std::string_view key, std::string fallback = {}) {
    const Value* found = v.find(key);
    return found != nullptr && found->is_string() ? *found->as_string() : fallback;
}

// Closes the connection of the request under the server's feet, so the client gets no reply.
void drop_connection(const httplib::Request& req) {
    // The handler is given no socket, so the process's own open descriptors are searched, through
    // Linux's /proc, for the one whose peer port is that of the request.
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        // Skips the standard streams, and also the entries "." and "..", for which atoi gives 0.
        if (fd <= 2) continue;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // Fails for plain files and for the listening socket, which leaves connected sockets.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;
        int port = -1;
        if (peer.ss_family == AF_INET) port = ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
        if (peer.ss_family == AF_INET6) port = ntohs(reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port);
        // shutdown ends the connection but leaves the descriptor open for httplib, which owns it
        // and closes it later. Closing it here could let the number be reused while httplib still
        // works with it.
        if (port == req.remote_port) ::shutdown(fd, SHUT_RDWR);
    }
    ::closedir(dir);
}

void reply_json(httplib::Response& res, int status, const Value& body) {
    res.status = status;
    res.set_content(folio_harbor::json::write_compact(body), "application/json");
}

// Logs the request and applies a scripted fault; true when the fault answered it.
bool before(const std::string& route, const httplib::Request& req, httplib::Response& res) {
    std::optional<Fault> fault;
    {
        // Held just for the log and the fault: the handlers lock again once this function has
        // returned, and std::mutex is not recursive.
        const std::lock_guard lock(model.mutex);
        model.log.push_back({req.method, req.path, req.get_header_value("authorization"),
                             req.get_header_value("user-agent"), req.get_header_value("content-type"), req.body});
        fault = model.take(route);
    }
    if (!fault) return false;
    if (fault->drop) {
        drop_connection(req);
        // Seen by the client if the connection could not be found and shut down.
        res.status = 500;
        return true;
    }
    if (!fault->retry_after.empty()) res.set_header("Retry-After", fault->retry_after);
    Object body;
    if (!fault->error.empty()) body.insert_or_assign("error", fault->error);
    reply_json(res, fault->status, Value(std::move(body)));
    return true;
}

Value error_body(std::string code) {
    Object o;
    o.insert_or_assign("error", std::move(code));
    return Value(std::move(o));
}

// Checks the form alone: the prefix of 3 characters and 64 more, 67 in all. What those 64
// characters are is not examined.
bool authorized(const httplib::Request& req) {
    const std::string value = req.get_header_value("authorization");
    return value.size() == 3 + 64 && value.rfind("T1 ", 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    // Looks for --port at each position and ignores other arguments; if it is given twice, the
    // last one wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--port") port = std::atoi(argv[i + 1]);

    httplib::Server server;
    server.Get("/v1/t1/status", [](const httplib::Request& req, httplib::Response& res) {
        // The service routes start with this call, so a request is logged, and a scripted fault
        // answers it, ahead of the authorization and status checks.
        if (before("status", req, res)) return;
        const std::lock_guard lock(model.mutex);
        if (model.status == "absent") return reply_json(res, 404, Value(Object{}));
        Object body;
        body.insert_or_assign("enabled", model.status == "enabled");
        body.insert_or_assign("profile", model.profile ? Value(*model.profile) : Value());
        reply_json(res, 200, Value(std::move(body)));
    });
    server.Delete("/v1/t1/mine", [](const httplib::Request& req, httplib::Response& res) {
        if (before("delete", req, res)) return;
        if (!authorized(req)) return reply_json(res, 401, error_body("unauthorized"));
        const std::lock_guard lock(model.mutex);
        Object body;
        // Taken before the parts are cleared below. While more is true nothing is removed, so
        // repeated calls report the same number unless parts are added.
        body.insert_or_assign("deleted", static_cast<std::uint64_t>(model.parts.size()));
        // With more configured as 2, two deletions answer true and bring the counter to 0; the
        // third clears the parts, answers false and sets the counter back to 2.
        const bool more = model.more > 0;
        if (more)
            --model.more;
        else {
            model.parts.clear();
            model.more = model.more_set;
        }
        body.insert_or_assign("more", more);
        reply_json(res, 200, Value(std::move(body)));
    });
    server.Put(R"(/v1/t1/shoots/([0-9a-f]{24})/parts/([0-9]+))",
               [](const httplib::Request& req, httplib::Response& res) {
                   if (before("put", req, res)) return;
                   if (!authorized(req)) return reply_json(res, 401, error_body("unauthorized"));
                   const std::lock_guard lock(model.mutex);
                   // Refuses uploads for "absent" as well as "disabled", both with t1_disabled;
                   // the 404 for "absent" comes from the status route.
                   if (model.status != "enabled") return reply_json(res, 403, error_body("t1_disabled"));
                   // Keyed by the whole path, so uploading the same part again replaces its body
                   // and does not raise the count of parts.
                   model.parts[req.path] = req.body;
                   res.status = 204;
               });

    server.Post("/__fake/config", [](const httplib::Request& req, httplib::Response& res) {
        auto body = folio_harbor::json::parse(req.body);
        if (!body || !body->is_object()) return reply_json(res, 400, Value(Object{}));
        const std::lock_guard lock(model.mutex);
        // A partial update: a status or more that is missing or of the wrong type leaves the
        // present value.
        if (const Value* v = body->find("status"); v != nullptr && v->is_string()) model.status = *v->as_string();
        // A missing profile keeps the present one, while null or a non-string value removes it,
        // and the status route then reports null.
        if (const Value* v = body->find("profile"); v != nullptr)
            model.profile = v->is_string() ? std::optional<std::string>(*v->as_string()) : std::nullopt;
        // Sets both the running counter and the value it returns to, so a new setting also
        // replaces what was left of a deletion in progress.
        if (const Value* v = body->find("more"); v != nullptr && v->as_u64())
            model.more = model.more_set = static_cast<int>(*v->as_u64());
        reply_json(res, 200, Value(Object{}));
    });
    server.Post("/__fake/script", [](const httplib::Request& req, httplib::Response& res) {
        auto body = folio_harbor::json::parse(req.body);
        if (!body || !body->is_object()) return reply_json(res, 400, Value(Object{}));
        Fault fault;
        // A script without a route applies to part uploads.
        fault.route = text_of(*body, "route", "put");
        if (const Value* v = body->find("status"); v != nullptr && v->as_u64())
            fault.status = static_cast<int>(*v->as_u64());
        fault.retry_after = text_of(*body, "retryAfter");
        fault.error = text_of(*body, "error");
        if (const Value* v = body->find("drop"); v != nullptr && v->is_bool()) fault.drop = *v->as_bool();
        if (const Value* v = body->find("count"); v != nullptr && v->as_u64())
            fault.count = static_cast<int>(*v->as_u64());
        const std::lock_guard lock(model.mutex);
        // Appended at the end, so faults of one route are served in the order posted, each until
        // its count is used up.
        model.faults.push_back(fault);
        reply_json(res, 200, Value(Object{}));
    });
    server.Get("/__fake/requests", [](const httplib::Request&, httplib::Response& res) {
        const std::lock_guard lock(model.mutex);
        Array list;
        // In order of arrival, with the authorization header and body as received, so a test can
        // check exactly what the client sent.
        for (const Logged& entry : model.log) {
            Object o;
            o.insert_or_assign("method", entry.method);
            o.insert_or_assign("path", entry.path);
            o.insert_or_assign("authorization", entry.authorization);
            o.insert_or_assign("userAgent", entry.user_agent);
            o.insert_or_assign("contentType", entry.content_type);
            o.insert_or_assign("body", entry.body);
            list.emplace_back(std::move(o));
        }
        reply_json(res, 200, Value(std::move(list)));
    });
    server.Get("/__fake/parts", [](const httplib::Request&, httplib::Response& res) {
        const std::lock_guard lock(model.mutex);
        Object o;
        for (const auto& [path, body] : model.parts) o.insert_or_assign(path, body);
        reply_json(res, 200, Value(std::move(o)));
    });
    server.Post("/__fake/reset", [](const httplib::Request&, httplib::Response& res) {
        const std::lock_guard lock(model.mutex);
        // The configured status, profile and more counter are not touched, so a test that changed
        // them must configure them again.
        model.log.clear();
        model.parts.clear();
        model.faults.clear();
        reply_json(res, 200, Value(Object{}));
    });

    // bind_to_port tells just success or failure, bind_to_any_port the chosen port; both become a
    // port or -1.
    const int bound =
        port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::printf("listening http://127.0.0.1:%d\n", bound);
    // stdout is fully buffered when it is a pipe; without the flush, a parent process waiting for
    // this line would see nothing.
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
