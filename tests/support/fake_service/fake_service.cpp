// A stand-in for the vendor's gallery service on 127.0.0.1, for the command tests, the studio's
// end-to-end run and the benchmarks: the gallery routes over a stateful model (galleries,
// permits with expiry, uploads with their digests, usage, the client's answers), and /__fake/
// routes that inject faults per route, post a client answer and list the requests seen.
//
//   corvane-fake-service --port 0 --state DIR   prints "listening http://127.0.0.1:PORT"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "account_routes.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "platform/blake3_hash.hpp"

namespace {

using folio_harbor::json::Array;
using folio_harbor::json::Object;
using folio_harbor::json::Value;

// Wall-clock milliseconds since the Unix epoch, the unit shared by the expiry, creation and
// submission times here.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// bytes is the size the client declared when it added the item; received and digest come from the
// body that was uploaded. The two sizes are not compared here, but /__fake/galleries shows both.
struct Item {
    std::string id, name, kind;
    std::uint64_t bytes = 0;
    bool uploaded = false;
    std::uint64_t received = 0;
    std::string digest;
};

// Lets the holder of token upload one item of one gallery until expires_at. Permits stay in the
// model after they expire, which is how the upload route tells an expired permit (permit_expired)
// from an unknown one (bad_permit).
struct Permit {
    std::string gallery, item, token;
    std::int64_t expires_at = 0;
};

// Stays in model.galleries until the process ends: deletion just sets deleted, so later requests
// get 410 and not 404. pin_locked and pin_fails are set by /__fake/pin-lock and cleared by the
// unlock route; result and submitted_at are set together by /__fake/answer.
struct Gallery {
    std::string id, title, pin, url;
    std::optional<std::string> studio, contact, note;
    Value selection;  // null or {limit?}
    bool approval = false, edits_locked = false, pin_locked = false, extended = false, deleted = false;
    std::uint32_t pin_fails = 0;
    std::int64_t created_at = 0, expires_at = 0;
    std::optional<std::int64_t> submitted_at;
    std::vector<Item> items;
    Value result;  // null until the client answers
};

// One scripted fault, queued by /__fake/fault and used up by take_fault. The skipped requests come
// first, then the hits: skip 2 with count 1 lets two requests through, hits the third and is gone
// for the fourth.
struct Fault {
    std::string kind;  // status, delay, drop, truncate, expire
    int status = 503;
    std::string retry_after;
    std::string error;
    int delay_ms = 0;
    int count = 1;  // how many requests of the route it hits; -1 for all
    int skip = 0;   // requests of the route let through first
};

// One request that went through the route wrapper. authorized says that a non-empty bearer token
// was sent, not that it was accepted; status stays 0 until the request has been answered.
struct Logged {
    std::string method, route, path;
    bool authorized = false;
    int status = 0;
};

// The state shared by the threads on which httplib runs the handlers. The methods take no lock
// themselves: the caller must hold mutex, also for the random texts, since each draw changes the
// generator.
class Model {
public:
    std::mutex mutex;
    std::map<std::string, Gallery> galleries;
    std::map<std::string, Permit> permits;  // by token
    std::map<std::string, std::vector<Fault>> faults;
    std::vector<Logged> log;
    // 50ull makes the shift 64-bit: 50 GiB is 53,687,091,200 bytes, more than 32 bits hold.
    std::uint64_t galleries_used = 0, galleries_limit = 50, bytes_used = 0, bytes_limit = 50ull << 30;
    // One hour. It is read when a permit is issued, so a later change leaves permits already
    // handed out as they are.
    std::int64_t permit_ttl_ms = 3600 * 1000;
    std::string token;  // when set, the only accepted session token
    std::string base;
    std::filesystem::path state_dir;
    std::mt19937_64 random{std::random_device{}()};

    std::string random_text(std::size_t n, std::string_view alphabet) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += alphabet[random() % alphabet.size()];
        return out;
    }
    // Length and alphabet must agree with the URL patterns in add_routes ([a-z2-7]{26}); otherwise
    // the paths of new galleries would match no route.
    std::string new_id() { return random_text(26, "abcdefghijklmnopqrstuvwxyz234567"); }

    // The fault to apply to this request of the route, if any (and counts it).
    std::optional<Fault> take_fault(const std::string& route) {
        auto found = faults.find(route);
        if (found == faults.end()) return std::nullopt;
        for (auto it = found->second.begin(); it != found->second.end(); ++it) {
            // A request let through uses up one skip of the front fault and ends the search, so
            // faults queued behind it are not considered for this request.
            if (it->skip > 0) {
                --it->skip;
                return std::nullopt;
            }
            Fault fault = *it;
            // A count of 0 or less fails the first test, so such a fault stays until
            // /__fake/reset-faults and blocks those queued after it. A positive count is lowered,
            // and the fault is removed at 0; the copy above outlives the erase.
            if (it->count > 0 && --it->count == 0) found->second.erase(it);
            return fault;
        }
        return std::nullopt;
    }
};

Model model;

void reply_json(httplib::Response& res, int status, const Value& value) {
    res.status = status;
    res.set_content(folio_harbor::json::write_compact(value), "application/json");
}

void reply_error(httplib::Response& res, int status, std::string_view code) {
    Object body;
    body.insert_or_assign("error", Value(code));
    reply_json(res, status, Value(std::move(body)));
}

std::optional<std::string> bearer(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    // The scheme is matched in this exact case. The 7 characters of the prefix with nothing after
    // them count as no token; "Bearer abc" yields "abc".
    if (header.rfind("Bearer ", 0) != 0 || header.size() == 7) return std::nullopt;
    return header.substr(7);
}

Value opt(const std::optional<std::string>& text) { return text ? Value(*text) : Value(nullptr); }
Value opt(const std::optional<std::int64_t>& n) { return n ? Value(*n) : Value(nullptr); }

Value status_of(const Gallery& g) {
    Object counts;
    std::uint32_t uploaded = 0;
    std::uint64_t bytes = 0;
    // Sums what was received, not what was declared. With three items, two of them uploaded with
    // 100 and 250 bytes, total is 3, uploaded 2 and bytesUsed 350.
    for (const auto& item : g.items)
        if (item.uploaded) {
            ++uploaded;
            bytes += item.received;
        }
    counts.insert_or_assign("total", Value(static_cast<std::uint32_t>(g.items.size())));
    counts.insert_or_assign("uploaded", Value(uploaded));
    Object s;
    s.insert_or_assign("title", Value(g.title));
    s.insert_or_assign("studio", opt(g.studio));
    s.insert_or_assign("contact", opt(g.contact));
    s.insert_or_assign("selection", g.selection);
    s.insert_or_assign("approval", Value(g.approval));
    s.insert_or_assign("items", Value(std::move(counts)));
    s.insert_or_assign("bytesUsed", Value(bytes));
    s.insert_or_assign("pinLocked", Value(g.pin_locked));
    s.insert_or_assign("pinFailsTotal", Value(g.pin_fails));
    s.insert_or_assign("editsLocked", Value(g.edits_locked));
    s.insert_or_assign("submittedAt", opt(g.submitted_at));
    s.insert_or_assign("albumApprovedAt", Value(nullptr));
    s.insert_or_assign("expiresAt", Value(g.expires_at));
    s.insert_or_assign("extended", Value(g.extended));
    s.insert_or_assign("note", opt(g.note));
    s.insert_or_assign("deletionRequestedAt", Value(nullptr));
    return Value(std::move(s));
}

// Gives nothing both for a missing key and for a value that is not a string, so callers treat the
// two alike: 400 for a required field, the default for an optional one.
std::optional<std::string> text_of(const Value& v, std::string_view key) {
    const Value* found = v.find(key);
    if (found == nullptr || !found->is_string()) return std::nullopt;
    return *found->as_string();
}

// Runs a route: logs it, applies its fault, then the handler under the model's lock.
using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// The returned lambda owns name and handler, because httplib calls it after add_routes has
// returned. It logs the request and takes a fault, answers, then writes the status into the log,
// releasing the lock in between. handler runs with the mutex held and must not lock it again, as
// std::mutex is not recursive.
httplib::Server::Handler route(std::string name, bool needs_token, Handler handler) {
    return [name = std::move(name), needs_token, handler = std::move(handler)](const httplib::Request& req,
                                                                               httplib::Response& res) {
        std::optional<Fault> fault;
        std::size_t entry = 0;
        {
            std::lock_guard lock(model.mutex);
            const auto token = bearer(req);
            model.log.push_back({req.method, name, req.path, token.has_value(), 0});
            // An index, not a reference: other requests may append and make the vector reallocate
            // before the status is written. Nothing removes entries, so the index stays right.
            entry = model.log.size() - 1;
            fault = model.take_fault(name);
        }
        // Slept without the lock, so other requests go on meanwhile. The request is then handled
        // normally, in the last branch below.
        if (fault && fault->kind == "delay") std::this_thread::sleep_for(std::chrono::milliseconds(fault->delay_ms));
        if (fault && fault->kind == "status") {
            // A status fault answers ahead of the token check and in place of the handler, so the
            // model's galleries and permits are unchanged and even a request without a token gets
            // it.
            if (!fault->retry_after.empty()) res.set_header("Retry-After", fault->retry_after);
            if (fault->error.empty())
                res.status = fault->status, res.set_content("", "text/plain");
            else
                reply_error(res, fault->status, fault->error);
        } else if (fault && fault->kind == "drop") {
            // Promise a body and close the connection without it.
            res.status = 200;
            // The provider returns false without writing, which makes httplib give up the reply:
            // the client was promised 64 bytes and gets none. The handler has not run, yet the log
            // shows 200.
            res.set_content_provider(64, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
        } else {
            std::lock_guard lock(model.mutex);
            const auto token = bearer(req);
            // With model.token empty, any non-empty bearer token will do; once it is set, the
            // token must match exactly.
            if (needs_token && (!token || (!model.token.empty() && *token != model.token))) {
                reply_error(res, 401, "unauthorized");
            } else {
                const bool expire = fault && fault->kind == "expire";
                // Ends the permits of all galleries, not just the one in this request, before the
                // handler sees them. An upload then gets permit_expired, while permits the handler
                // itself issues have a fresh expiry.
                if (expire)
                    for (auto& [key, permit] : model.permits) permit.expires_at = 0;
                handler(req, res);
            }
            // The handler has already run, so its changes stay although the client gets a broken
            // reply. Replies without a body, such as that of a successful delete, have nothing to
            // cut and go out whole.
            if (fault && fault->kind == "truncate" && !res.body.empty()) {
                // Promise the whole reply and send half of it.
                const std::string half = res.body.substr(0, res.body.size() / 2);
                // Taken before the body is cleared. A reply of 101 bytes is announced as 101, and
                // 50 are sent.
                const std::size_t whole = res.body.size();
                res.body.clear();
                // half is captured by value, as the provider runs after this function has
                // returned.
                res.set_content_provider(whole, "application/json",
                                         [half](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset == 0) sink.write(half.data(), half.size());
                                             return false;
                                         });
            }
        }
        // The answering branch released its lock at its closing brace, so locking again here
        // cannot deadlock. Handlers must have set res.status by now, or the log would miss it.
        std::lock_guard lock(model.mutex);
        model.log[entry].status = res.status;
    };
}

// The gallery of the path, or an answer 404/410 already set.
Gallery* gallery_of(const httplib::Request& req, httplib::Response& res) {
    // matches[1] is the first group of the route's pattern, so a route that calls this must
    // capture the gallery id first.
    const std::string id = req.matches[1];
    auto found = model.galleries.find(id);
    if (found == model.galleries.end()) {
        reply_error(res, 404, "not_found");
        return nullptr;
    }
    if (found->second.deleted) {
        reply_error(res, 410, "gone");
        return nullptr;
    }
    // Points into the std::map, whose nodes stay in place when others are added. Use it just while
    // the model's lock is held, since other requests change the gallery too.
    return &found->second;
}

// Answers 400 itself when the body is not a JSON object or repeats a key, so callers simply return
// on an empty result. It does not touch the model, so the /__fake/ routes can call it before
// locking.
std::optional<Value> body_of(const httplib::Request& req, httplib::Response& res) {
    auto parsed = folio_harbor::json::parse_refusing_duplicate_keys(req.body);
    if (!parsed || !parsed->is_object()) {
        reply_error(res, 400, "bad_request");
        return std::nullopt;
    }
    return std::move(*parsed);
}

// Issues a new permit for each id, in the order given. Earlier permits of an item are not
// withdrawn, so an old address works until it expires. renewed picks between two reply shapes
// whose key names differ, down to expires_at and expiresAt.
Value permit_list(Gallery& g, const std::vector<std::string>& ids, bool renewed) {
    Array out;
    for (const auto& id : ids) {
        Permit permit{g.id, id, model.random_text(32, "abcdef0123456789"), now_ms() + model.permit_ttl_ms};
        model.permits[permit.token] = permit;
        Object p;
        const std::string url = fmt::format("{}/v1/upload/{}/{}?sig={}", model.base, g.id, id, permit.token);
        if (renewed) {
            p.insert_or_assign("item", Value(id));
            p.insert_or_assign("url", Value(url));
            p.insert_or_assign("expires_at", Value(permit.expires_at));
        } else {
            // Dereferenced below without a check against end, so each id must already be in
            // g.items. The items route sees to this by adding the items before it calls here.
            const auto item = std::find_if(g.items.begin(), g.items.end(), [&](const Item& i) { return i.id == id; });
            p.insert_or_assign("id", Value(id));
            p.insert_or_assign("name", Value(item->name));
            p.insert_or_assign("uploadUrl", Value(url));
            p.insert_or_assign("expiresAt", Value(permit.expires_at));
        }
        out.push_back(Value(std::move(p)));
    }
    return Value(std::move(out));
}

void add_routes(httplib::Server& server) {
    // The gallery routes are built on this pattern, so that its first group is the id gallery_of
    // reads.
    const std::string gid = "/v1/galleries/([a-z2-7]{26})";
    server.Post("/v1/galleries", route("create", true, [](const httplib::Request& req, httplib::Response& res) {
                    auto body = body_of(req, res);
                    if (!body) return;
                    auto title = text_of(*body, "title");
                    if (!title) return reply_error(res, 400, "bad_request");
                    // Checked after the body, so a request without a title gets 400 even when the
                    // quota is used up. With the limit at 50, a gallery is created at 49 used and
                    // refused at 50.
                    if (model.galleries_used >= model.galleries_limit) return reply_error(res, 403, "quota_galleries");
                    Gallery g;
                    g.id = model.new_id();
                    g.title = *title;
                    g.studio = text_of(*body, "studio");
                    g.contact = text_of(*body, "contact");
                    g.note = text_of(*body, "note");
                    if (const Value* s = body->find("selection")) g.selection = *s;
                    if (const Value* a = body->find("approval")) g.approval = a->as_bool().value_or(false);
                    g.pin = model.random_text(6, "0123456789");
                    g.url = fmt::format("{}/g/{}", model.base, g.id);
                    g.created_at = now_ms();
                    // 30ll makes the product 64-bit: 30 days are 2,592,000,000 ms, more than a
                    // 32-bit int holds.
                    g.expires_at = g.created_at + 30ll * 24 * 3600 * 1000;
                    // Counts creations; deleting a gallery does not lower it.
                    ++model.galleries_used;
                    // The reply is filled before g is moved into the map, since its strings cannot
                    // be relied on after the move.
                    Object out;
                    out.insert_or_assign("id", Value(g.id));
                    out.insert_or_assign("url", Value(g.url));
                    out.insert_or_assign("pin", Value(g.pin));
                    out.insert_or_assign("expiresAt", Value(g.expires_at));
                    out.insert_or_assign("note", opt(g.note));
                    model.galleries[g.id] = std::move(g);
                    reply_json(res, 200, Value(std::move(out)));
                }));
    server.Post(gid + "/items", route("items", true, [](const httplib::Request& req, httplib::Response& res) {
                    Gallery* g = gallery_of(req, res);
                    if (g == nullptr) return;
                    auto body = body_of(req, res);
                    if (!body) return;
                    const Value* items = body->find("items");
                    if (items == nullptr || items->as_array() == nullptr) return reply_error(res, 400, "bad_request");
                    std::vector<std::string> ids;
                    for (const Value& decl : *items->as_array()) {
                        Item item;
                        item.id = model.new_id();
                        // A missing or mistyped name, kind or size falls back to a default and
                        // does not fail the request.
                        item.name = text_of(decl, "name").value_or("");
                        item.kind = text_of(decl, "kind").value_or("photo");
                        if (const Value* b = decl.find("bytes")) item.bytes = b->as_u64().value_or(0);
                        // Copied first, because the next line moves item away together with its
                        // id.
                        ids.push_back(item.id);
                        g->items.push_back(std::move(item));
                    }
                    Object out;
                    // Called once the items are in the gallery, as permit_list looks up their
                    // names there. ids keeps the order of the request, so the client can pair the
                    // permits with its declarations by position.
                    out.insert_or_assign("items", permit_list(*g, ids, false));
                    reply_json(res, 200, Value(std::move(out)));
                }));
    server.Post(gid + "/permits", route("permits", true, [](const httplib::Request& req, httplib::Response& res) {
                    Gallery* g = gallery_of(req, res);
                    if (g == nullptr) return;
                    auto body = body_of(req, res);
                    if (!body) return;
                    const Value* items = body->find("items");
                    if (items == nullptr || items->as_array() == nullptr) return reply_error(res, 400, "bad_request");
                    std::vector<std::string> renew;
                    Array skipped;
                    for (const Value& id : *items->as_array()) {
                        const std::string text = id.is_string() ? *id.as_string() : "";
                        const auto item =
                            std::find_if(g->items.begin(), g->items.end(), [&](const Item& i) { return i.id == text; });
                        // An id the gallery does not know and an item already uploaded are both
                        // reported as skipped, without telling them apart; the other ids still get
                        // their permits.
                        if (item == g->items.end() || item->uploaded)
                            skipped.push_back(Value(text));
                        else
                            renew.push_back(text);
                    }
                    Object out;
                    out.insert_or_assign("permits", permit_list(*g, renew, true));
                    out.insert_or_assign("skipped", Value(std::move(skipped)));
                    reply_json(res, 200, Value(std::move(out)));
                }));
    server.Get(gid, route("status", true, [](const httplib::Request& req, httplib::Response& res) {
                   if (Gallery* g = gallery_of(req, res)) reply_json(res, 200, status_of(*g));
               }));
    server.Get(gid + "/result", route("result", true, [](const httplib::Request& req, httplib::Response& res) {
                   Gallery* g = gallery_of(req, res);
                   if (g == nullptr) return;
                   // Two cases share the status 404 and differ by code: no_result for a gallery
                   // without an answer, not_found for an unknown gallery.
                   if (g->result.is_null()) return reply_error(res, 404, "no_result");
                   reply_json(res, 200, g->result);
               }));
    server.Post(gid + "/edits", route("edits", true, [](const httplib::Request& req, httplib::Response& res) {
                    Gallery* g = gallery_of(req, res);
                    if (g == nullptr) return;
                    auto body = body_of(req, res);
                    if (!body) return;
                    const Value* locked = body->find("locked");
                    // Tests whether a boolean is there, not its value: {"locked": false} passes
                    // and unlocks the edits, while a missing or non-boolean value gets 400.
                    if (locked == nullptr || !locked->as_bool()) return reply_error(res, 400, "bad_request");
                    g->edits_locked = *locked->as_bool();
                    reply_json(res, 200, Value(Object{}));
                }));
    server.Post(gid + "/extend", route("extend", true, [](const httplib::Request& req, httplib::Response& res) {
                    Gallery* g = gallery_of(req, res);
                    if (g == nullptr) return;
                    auto body = body_of(req, res);
                    if (!body) return;
                    const Value* days = body->find("days");
                    const auto n = days != nullptr ? days->as_u64() : std::nullopt;
                    if (!n || *n > 255) return reply_error(res, 400, "bad_request");
                    // Added to the present expiry, not to the current time, so repeated calls add
                    // up. The cast keeps the product 64-bit: the largest step, 255 days, is
                    // 22,032,000,000 ms.
                    g->expires_at += static_cast<std::int64_t>(*n) * 24 * 3600 * 1000;
                    g->extended = true;
                    Object out;
                    out.insert_or_assign("expiresAt", Value(g->expires_at));
                    reply_json(res, 200, Value(std::move(out)));
                }));
    server.Post(gid + "/pin", route("pin", true, [](const httplib::Request& req, httplib::Response& res) {
                    Gallery* g = gallery_of(req, res);
                    if (g == nullptr) return;
                    // Replaces the PIN but leaves pin_locked and pin_fails alone; the unlock route
                    // clears those.
                    g->pin = model.random_text(6, "0123456789");
                    Object out;
                    out.insert_or_assign("pin", Value(g->pin));
                    reply_json(res, 200, Value(std::move(out)));
                }));
    server.Post(gid + "/unlock", route("unlock", true, [](const httplib::Request& req, httplib::Response& res) {
                    Gallery* g = gallery_of(req, res);
                    if (g == nullptr) return;
                    g->pin_locked = false;
                    g->pin_fails = 0;
                    reply_json(res, 200, Value(Object{}));
                }));
    server.Delete(gid, route("delete", true, [](const httplib::Request& req, httplib::Response& res) {
                      Gallery* g = gallery_of(req, res);
                      if (g == nullptr) return;
                      // Items, permits and the used count stay. Later requests for the gallery, a
                      // second delete included, get 410 from gallery_of.
                      g->deleted = true;
                      res.status = 204;
                  }));
    server.Get("/v1/usage", route("usage", true, [](const httplib::Request&, httplib::Response& res) {
                   Object galleries, bytes, out;
                   galleries.insert_or_assign("used", Value(model.galleries_used));
                   galleries.insert_or_assign("limit", Value(model.galleries_limit));
                   bytes.insert_or_assign("used", Value(model.bytes_used));
                   bytes.insert_or_assign("limit", Value(model.bytes_limit));
                   // The month is fixed text, while resetsAt is 24 hours after each request, so
                   // the two are unrelated.
                   out.insert_or_assign("month", Value("2026-12"));
                   out.insert_or_assign("resetsAt", Value(now_ms() + 24ll * 3600 * 1000));
                   out.insert_or_assign("galleries", Value(std::move(galleries)));
                   out.insert_or_assign("bytes", Value(std::move(bytes)));
                   reply_json(res, 200, Value(std::move(out)));
               }));
    // Pre-signed uploads carry no credentials: the permit in the query is the authority.
    server.Put("/v1/upload/([a-z2-7]{26})/([a-z2-7]+)",
               route("upload", false, [](const httplib::Request& req, httplib::Response& res) {
                   // The checks run from permit to gallery to item. An unknown token, or one
                   // issued for another item, gives bad_permit before anything about the gallery
                   // is revealed; a valid permit for a deleted gallery gets 410.
                   const auto permit = model.permits.find(req.get_param_value("sig"));
                   if (permit == model.permits.end() || permit->second.gallery != req.matches[1] ||
                       permit->second.item != req.matches[2])
                       return reply_error(res, 403, "bad_permit");
                   // The moment of expiry itself counts as expired, so a lifetime of 0 yields
                   // permits that cannot be used.
                   if (permit->second.expires_at <= now_ms()) return reply_error(res, 403, "permit_expired");
                   Gallery* g = gallery_of(req, res);
                   if (g == nullptr) return;
                   auto item = std::find_if(g->items.begin(), g->items.end(),
                                            [&](const Item& i) { return i.id == req.matches[2]; });
                   if (item == g->items.end()) return reply_error(res, 404, "not_found");
                   item->uploaded = true;
                   item->received = req.body.size();
                   item->digest = folio_harbor::platform::blake3_hex(req.body);
                   // Added for each upload, while received and digest hold the last body: sending
                   // an item of 100 bytes twice adds 200 here.
                   model.bytes_used += req.body.size();
                   // Without a state directory the body is not kept, just its size and digest.
                   // With one, a repeated upload overwrites the item's file.
                   if (!model.state_dir.empty()) {
                       const auto dir = model.state_dir / "uploads" / g->id;
                       std::filesystem::create_directories(dir);
                       std::ofstream(dir / item->id, std::ios::binary) << req.body;
                   }
                   res.status = 200;
               }));
}

// These routes are registered without the route wrapper, so they need no token, are not logged and
// take no faults, and each must lock the model itself.
void add_fake_routes(httplib::Server& server) {
    // {"route": "upload", "kind": "status", "status": 503, "retryAfter": "1", "error": "x",
    //  "delayMs": 0, "count": 1, "skip": 0}
    server.Post("/__fake/fault", [](const httplib::Request& req, httplib::Response& res) {
        auto body = body_of(req, res);
        if (!body) return;
        Fault fault;
        const auto name = text_of(*body, "route");
        fault.kind = text_of(*body, "kind").value_or("status");
        if (!name) return reply_error(res, 400, "bad_request");
        if (const Value* v = body->find("status")) fault.status = static_cast<int>(v->as_i64().value_or(503));
        fault.retry_after = text_of(*body, "retryAfter").value_or("");
        fault.error = text_of(*body, "error").value_or("");
        if (const Value* v = body->find("delayMs")) fault.delay_ms = static_cast<int>(v->as_i64().value_or(0));
        if (const Value* v = body->find("count")) fault.count = static_cast<int>(v->as_i64().value_or(1));
        if (const Value* v = body->find("skip")) fault.skip = static_cast<int>(v->as_i64().value_or(0));
        std::lock_guard lock(model.mutex);
        // Appended, so faults of one route are served in the order they were posted, each holding
        // its place until its count is used up.
        model.faults[*name].push_back(fault);
        reply_json(res, 200, Value(Object{}));
    });
    server.Post("/__fake/reset-faults", [](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(model.mutex);
        model.faults.clear();
        reply_json(res, 200, Value(Object{}));
    });
    server.Post("/__fake/answer", [](const httplib::Request& req, httplib::Response& res) {
        auto body = body_of(req, res);
        if (!body) return;
        std::lock_guard lock(model.mutex);
        const auto id = text_of(*body, "id");
        // A missing id gives end, so it shares the 404 below with an unknown gallery and a missing
        // result.
        auto found = id ? model.galleries.find(*id) : model.galleries.end();
        const Value* result = body->find("result");
        if (found == model.galleries.end() || result == nullptr) return reply_error(res, 404, "not_found");
        found->second.result = *result;
        found->second.submitted_at = now_ms();
        reply_json(res, 200, Value(Object{}));
    });
    // {"galleries": {"used": n, "limit": n}, "bytes": {...}, "permitTtlMs": n, "token": "..."}
    server.Post("/__fake/settings", [](const httplib::Request& req, httplib::Response& res) {
        auto body = body_of(req, res);
        if (!body) return;
        std::lock_guard lock(model.mutex);
        // Changes just the numbers that are present and valid: {"galleries": {"limit": 1}} leaves
        // the used count and the byte figures alone.
        auto count = [&](std::string_view key, std::uint64_t& used, std::uint64_t& limit) {
            if (const Value* v = body->find(key)) {
                if (const Value* u = v->find("used")) used = u->as_u64().value_or(used);
                if (const Value* l = v->find("limit")) limit = l->as_u64().value_or(limit);
            }
        };
        count("galleries", model.galleries_used, model.galleries_limit);
        count("bytes", model.bytes_used, model.bytes_limit);
        if (const Value* v = body->find("permitTtlMs")) model.permit_ttl_ms = v->as_i64().value_or(model.permit_ttl_ms);
        // Setting an empty token brings back the initial state, in which any bearer token is
        // accepted.
        if (auto token = text_of(*body, "token")) model.token = *token;
        reply_json(res, 200, Value(Object{}));
    });
    // The requests seen, without their query (a pre-signed address is a credential).
    server.Get("/__fake/requests", [](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(model.mutex);
        Array out;
        // In order of arrival. A status of 0 marks a request that is still being handled.
        for (const auto& entry : model.log) {
            Object e;
            e.insert_or_assign("method", Value(entry.method));
            e.insert_or_assign("route", Value(entry.route));
            e.insert_or_assign("path", Value(entry.path));
            e.insert_or_assign("authorized", Value(entry.authorized));
            e.insert_or_assign("status", Value(entry.status));
            out.push_back(Value(std::move(e)));
        }
        reply_json(res, 200, Value(std::move(out)));
    });
    server.Get("/__fake/galleries", [](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(model.mutex);
        Array out;
        // Deleted galleries are included, and the order is that of the ids, as the map is sorted.
        for (const auto& [id, g] : model.galleries) {
            Object e;
            e.insert_or_assign("id", Value(id));
            e.insert_or_assign("pin", Value(g.pin));
            e.insert_or_assign("deleted", Value(g.deleted));
            e.insert_or_assign("editsLocked", Value(g.edits_locked));
            e.insert_or_assign("expiresAt", Value(g.expires_at));
            Array items;
            for (const auto& item : g.items) {
                Object i;
                i.insert_or_assign("id", Value(item.id));
                i.insert_or_assign("name", Value(item.name));
                i.insert_or_assign("bytes", Value(item.bytes));
                i.insert_or_assign("uploaded", Value(item.uploaded));
                i.insert_or_assign("received", Value(item.received));
                i.insert_or_assign("digest", Value(item.digest));
                items.push_back(Value(std::move(i)));
            }
            e.insert_or_assign("items", Value(std::move(items)));
            out.push_back(Value(std::move(e)));
        }
        reply_json(res, 200, Value(std::move(out)));
    });
    // Makes the gallery's PIN locked, as after too many wrong codes.
    server.Post("/__fake/pin-lock", [](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(model.mutex);
        auto found = model.galleries.find(req.get_param_value("id"));
        if (found == model.galleries.end()) return reply_error(res, 404, "not_found");
        found->second.pin_locked = true;
        found->second.pin_fails = 5;
        reply_json(res, 200, Value(Object{}));
    });
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    // Flags are read as pairs of name and value, hence the step of 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--port")
            port = std::atoi(argv[i + 1]);
        else if (flag == "--state")
            model.state_dir = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: corvane-fake-service --port N --state DIR\n");
            return 2;
        }
    }
    httplib::Server server;
    add_routes(server);
    add_fake_routes(server);
    add_account_routes(server);
    // 64 MiB, or 67,108,864 bytes. httplib refuses a larger body with 413 before a handler runs,
    // so such a request does not reach the log.
    server.set_payload_max_length(64u << 20);
    // bind_to_any_port returns the port the system chose, bind_to_port just success or failure;
    // both are brought to one form, a port or -1.
    const int bound =
        port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    // Set after binding, when the port is known, and before listening, because handlers build
    // gallery and upload addresses from it.
    model.base = fmt::format("http://127.0.0.1:{}", bound);
    std::printf("listening %s\n", model.base.c_str());
    // stdout is fully buffered when it is a pipe; without the flush, a parent process waiting for
    // the address would see nothing.
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
