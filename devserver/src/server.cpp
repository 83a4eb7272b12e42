/*
 * Serves one API over HTTPS on a main address and, if asked, in other network namespaces, plus an
 * optional plain HTTP control interface that shares its model, clock, fault queue and journal.
 * Construction prepares keys, certificates and the model; Start then binds the listeners and gives
 * each its own thread. An API request first takes any matching fault, is handled unless that fault
 * closes the connection, and is then journaled and logged. Stop raises a flag under stop_mutex_
 * that also ends delays and stalled handshakes, so the listener threads can be joined.
 */
#include "server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>

#include "crypto.h"

namespace corvanta::devserver {
namespace {

// The socket of the connection this worker thread is serving. httplib runs a
// whole connection (handshake and every request on it) on one pool thread, so
// the handshake callback can hand the socket to the request handler.
thread_local int tls_connection_fd = -1;

// A pool thread stays with its connection until that ends, so these sizes limit open connections,
// not requests: the 25th client of the main listener waits for a thread.
constexpr std::size_t kApiThreads = 24;
constexpr std::size_t kNetnsThreads = 8;
constexpr std::size_t kControlThreads = 4;
// 1 << 20 is 1,048,576 bytes (1 MiB); httplib refuses a larger request body before a handler sees
// it.
constexpr std::size_t kMaxBody = 1 << 20;
// Frees the pool thread of a stalled handshake even if the client never hangs up.
constexpr auto kStallLimit = std::chrono::seconds(120);

// inet_pton accepts numeric text only, so "localhost" fails both calls while "::1" passes the
// second. Sixteen bytes hold an IPv6 address, the larger of the two.
bool IsIpAddress(const std::string& host) {
  unsigned char raw[16];
  return inet_pton(AF_INET, host.c_str(), raw) == 1 || inet_pton(AF_INET6, host.c_str(), raw) == 1;
}

// A wildcard is something to bind to, not an address a client connects to, so it has no place in a
// certificate.
bool IsWildcard(const std::string& host) { return host == "0.0.0.0" || host == "::"; }

// Collects what the server certificate must cover. Listener hosts that are numeric go in as IP
// entries; add_ip drops names, wildcards and repeats.
ServerNames NamesFor(const Options& options) {
  ServerNames names;
  names.dns = {"localhost", options.lab_settings.service_name};
  for (const auto& n : options.extra_names) names.dns.push_back(n);
  names.ips = {"127.0.0.1", "::1"};
  auto add_ip = [&](const std::string& host) {
    if (!IsIpAddress(host) || IsWildcard(host)) return;
    for (const auto& ip : names.ips) {
      if (ip == host) return;
    }
    names.ips.push_back(host);
  };
  // The lab's service address always, so the certificate stays the same
  // whether or not a run drives the lab.
  add_ip(LabSettings{}.service_address);
  add_ip(options.lab_settings.service_address);
  // An endpoint that does not parse is passed over here; the constructor rejects it when the lab
  // is on.
  if (auto endpoint = ParseHostPort(options.lab_settings.endpoint)) add_ip(endpoint->host);
  add_ip(options.listen.host);
  for (const auto& extra : options.netns_listen) add_ip(extra.address.host);
  return names;
}

// Keeps the lab's WireGuard key the same across restarts, so peers that know its public half still
// match. A file with unusable content throws instead of being replaced, which would silently
// change the key.
std::string LoadOrMakeLabKey(const StateDir& state) {
  const auto file = state.File("lab-wg.key");
  if (auto text = ReadWholeFile(file)) {
    std::string key = *text;
    while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
    // Deriving the public key doubles as the validity check, and the constructor relies on it when
    // it derives the key again.
    if (!WireguardPublicKey(key)) {
      throw std::runtime_error(file.string() + " does not hold a WireGuard private key");
    }
    return key;
  }
  const auto pair = GenerateWireguardKeyPair();
  WriteFileAtomically(file, pair.private_key + "\n", 0600);
  return pair.private_key;
}

// The values must follow the field order of ApiRequest. Without a Host header the last one is an
// empty string.
ApiRequest ToApiRequest(const httplib::Request& req) {
  return {req.method, req.path, req.params, req.headers, req.body, req.get_header_value("Host")};
}

// Folds the headers into one object with lower-case names, so "Accept: a" and "accept: b" become
// "accept": "a, b".
Json JournalHeaders(const httplib::Headers& headers) {
  Json out = Json::object();
  for (const auto& [name, value] : headers) {
    // httplib adds the peer's address as pseudo-headers; the client sent none of them.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;
    }
    std::string key = name;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The bearer token is a live credential: the journal keeps its hash.
    const std::string kept = key == "authorization" ? JournalAuthorization(value) : value;
    if (out.contains(key)) {
      out[key] = out[key].get<std::string>() + ", " + kept;
    } else {
      out[key] = kept;
    }
  }
  return out;
}

// A reply with neither body nor type sets only the status, so no Content-Type goes out with it.
void WriteReply(const ApiReply& reply, httplib::Response& res) {
  res.status = reply.status;
  if (reply.body.empty() && reply.content_type.empty()) return;
  res.set_content(reply.body, reply.content_type.c_str());
}

// Only method, path and status: paths carry no secrets, while headers, query
// strings and bodies may (tokens, link tokens, keys).
void LogLine(const std::string& what, const std::string& method, const std::string& path,
             const std::string& status, std::chrono::steady_clock::duration took,
             const std::string& note) {
  // The line is built in full and written once, so that pool threads logging together do not mix
  // their pieces.
  std::ostringstream line;
  line << FormatIso8601(std::chrono::system_clock::now()) << ' ' << what << method << ' ' << path
       << ' ' << status << ' '
       << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << "ms";
  if (!note.empty()) line << ' ' << note;
  line << '\n';
  std::cerr << line.str() << std::flush;
}

}  // namespace

// Members are initialised in the order the class declares them: tls_ needs the options already
// moved into options_ and the folder that state_ has checked and locked.
DevServer::DevServer(Options options)
    : options_(std::move(options)),
      state_(options_.state_dir),
      tls_(EnsureCertificates(state_, NamesFor(options_))) {
  const std::string lab_key = LoadOrMakeLabKey(state_);
  const std::string lab_public = *WireguardPublicKey(lab_key);

  if (options_.snapshot) {
    model_.snapshot_file = state_.File("model.json");
    if (auto text = ReadWholeFile(*model_.snapshot_file)) {
      try {
        model_.Load(Json::parse(*text));
      } catch (const std::exception& e) {
        // Set the broken file aside rather than overwrite it on the first change.
        const auto aside = state_.File("model.json.corrupt");
        std::filesystem::rename(*model_.snapshot_file, aside);
        std::cerr << "snapshot unreadable (" << e.what() << "); moved to " << aside.string()
                  << ", starting empty\n";
        // Load may throw part way through, so whatever it had filled in is dropped.
        model_.Reset();
      }
    }
  }

  if (options_.lab) {
    const auto endpoint = ParseHostPort(options_.lab_settings.endpoint);
    // ParseHostPort accepts port 0 for "the system picks", but WireGuard is configured with this
    // port and needs a definite one.
    if (!endpoint || endpoint->port == 0) throw std::runtime_error("bad lab endpoint");
    const auto& lock = options_.lab_settings.lock_file;
    // O_CREAT makes the file but not its folder, which is why a failure is reported as the lab not
    // being up.
    lab_lock_fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lab_lock_fd_ < 0) {
      throw std::runtime_error("the lab is not up (no " + lock.parent_path().string() +
                               "); run scripts/lab up");
    }
    // This lock is separate from the state folder's: two servers with different folders could
    // still reach for the same lab. LOCK_NB makes the second fail at once instead of waiting.
    if (::flock(lab_lock_fd_, LOCK_EX | LOCK_NB) != 0) {
      throw std::runtime_error("another devserver is driving the lab");
    }
    registrar_ = std::make_unique<LabWireguard>(options_.lab_settings.wg_socket);
    registrar_->ConfigureServer(lab_key, endpoint->port);
    // Peers of a snapshot come back after a restart of the lab or the server.
    for (const auto& [id, device] : model_.devices) {
      // A device lacking a key or an address cannot be a peer yet.
      if (!device.wg_public_key.empty() && !device.address.empty()) {
        registrar_->SetPeer(device.wg_public_key, device.address);
      }
    }
  }
  // The registrar pointer is null when the lab is off. api_ is declared after registrar_, so it is
  // destroyed first and does not outlive what it points to.
  api_ = std::make_unique<Api>(model_, clock_, options_.lab_settings, lab_public, registrar_.get());
  control_ = std::make_unique<Control>(model_, clock_, faults_, journal_);
}

// The threads must be joined before the members go, because handlers use them. Threads that
// WaitStopped already joined are skipped, and the lab lock is released only once no handler can
// still change the lab.
DevServer::~DevServer() {
  Stop();
  for (auto& l : listeners_) {
    if (l.thread.joinable()) l.thread.join();
  }
  if (lab_lock_fd_ >= 0) ::close(lab_lock_fd_);
}

// Returns a server that is configured but not bound; Start chooses the thread pool and the
// address.
std::unique_ptr<httplib::SSLServer> DevServer::MakeApiServer() {
  const std::string cert = tls_.server_cert.string();
  const std::string key = tls_.server_key.string();
  // Capturing the local paths by reference works because httplib runs this callback inside the
  // constructor. A false return shows up as is_valid() being false.
  auto server = std::make_unique<httplib::SSLServer>([&](SSL_CTX& ctx) {
    SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(&ctx, SSL_OP_NO_COMPRESSION);
    if (SSL_CTX_use_certificate_chain_file(&ctx, cert.c_str()) != 1) return false;
    if (SSL_CTX_use_PrivateKey_file(&ctx, key.c_str(), SSL_FILETYPE_PEM) != 1) return false;
    // OpenSSL calls this once the client's hello is in and before the server answers, and hands
    // `this` back as self_ptr.
    SSL_CTX_set_client_hello_cb(&ctx, &DevServer::OnClientHello, this);
    return true;
  });
  if (!server->is_valid()) throw std::runtime_error("cannot load the server certificate");
  server->set_payload_max_length(kMaxBody);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    ServeApi(req, res);
  };
  // The pattern matches any path, so unknown ones also reach ServeApi and are journaled instead of
  // getting httplib's own 404.
  server->Get(".*", handler);
  server->Post(".*", handler);
  server->Put(".*", handler);
  server->Patch(".*", handler);
  server->Delete(".*", handler);
  server->Options(".*", handler);
  return server;
}

// The main listener comes first because the others may copy its port. If a later bind throws,
// listeners already launched keep running until Stop or the destructor.
void DevServer::Start() {
  auto primary = MakeApiServer();
  primary->new_task_queue = [] { return new httplib::ThreadPool(kApiThreads); };
  const auto& listen = options_.listen;
  // Both binding calls are reduced to one number: the bound port, or -1 on failure.
  https_port_ = listen.port == 0
                    ? primary->bind_to_any_port(listen.host)
                    : (primary->bind_to_port(listen.host, listen.port) ? listen.port : -1);
  if (https_port_ <= 0) {
    throw std::runtime_error("cannot listen on " + listen.host + ":" + std::to_string(listen.port));
  }
  Launch(std::move(primary));

  for (const auto& extra : options_.netns_listen) {
    auto server = MakeApiServer();
    server->new_task_queue = [] { return new httplib::ThreadPool(kNetnsThreads); };
    // Port 0 follows the main listener, so one port works everywhere.
    NetnsListen where = extra;
    // If the main listener asked for port 0 and was given 40123, this one binds 40123 too.
    if (where.address.port == 0) where.address.port = https_port_;
    const int port = BindInNetns(*server, where);
    std::cerr << "listening in netns " << where.netns << " on " << where.address.host << ":" << port
              << "\n";
    Launch(std::move(server));
  }

  if (options_.control) {
    auto server = std::make_unique<httplib::Server>();
    server->new_task_queue = [] { return new httplib::ThreadPool(kControlThreads); };
    server->set_payload_max_length(kMaxBody);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      ServeControl(req, res);
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Delete(".*", handler);
    const auto& c = *options_.control;
    const int port = c.port == 0 ? server->bind_to_any_port(c.host)
                                 : (server->bind_to_port(c.host, c.port) ? c.port : -1);
    if (port <= 0) {
      throw std::runtime_error("cannot listen on " + c.host + ":" + std::to_string(c.port));
    }
    control_port_ = port;
    Launch(std::move(server));
  }
}

int DevServer::BindInNetns(httplib::Server& server, const NetnsListen& where) {
  const std::string ns_path = "/run/netns/" + where.netns;
  const int ns_fd = ::open(ns_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (ns_fd < 0) {
    throw std::runtime_error("cannot open network namespace " + ns_path + ": " +
                             std::strerror(errno));
  }
  // A socket belongs to the namespace of the thread that creates it; a
  // throwaway thread enters the namespace so this one never changes.
  int port = -1;
  std::string problem;
  std::thread binder([&] {
    // setns moves only the calling thread. errno is also per thread, so the message has to be
    // built in here.
    if (::setns(ns_fd, CLONE_NEWNET) != 0) {
      problem = std::string("cannot enter network namespace: ") + std::strerror(errno);
      return;
    }
    const auto& a = where.address;
    // The socket keeps its namespace after this thread ends, so the ordinary listener thread can
    // accept on it.
    port = server.bind_to_port(a.host, a.port) ? a.port : -1;
    if (port < 0) problem = "cannot listen on " + a.host + ":" + std::to_string(a.port);
  });
  // After the join, port and problem can be read without a lock.
  binder.join();
  ::close(ns_fd);
  if (port < 0) throw std::runtime_error(where.netns + ": " + problem);
  return port;
}

// Expects a server that is already bound. Moving the Listener into the vector moves only the
// pointer, so `raw` stays valid even when the vector grows.
void DevServer::Launch(std::unique_ptr<httplib::Server> server) {
  Listener listener;
  listener.server = std::move(server);
  httplib::Server* raw = listener.server.get();
  // Counted before the thread starts, so WaitStopped cannot see 0 while a listener is still on its
  // way up.
  ++running_;
  listener.thread = std::thread([this, raw] {
    raw->listen_after_bind();
    // The count is atomic, yet it drops under the mutex so that WaitStopped cannot miss the
    // notification between its test and its sleep.
    std::lock_guard lock(stop_mutex_);
    --running_;
    stop_cv_.notify_all();
  });
  listeners_.push_back(std::move(listener));
}

// Waiting requests and handshakes must be woken, because a listener returns only after its pool
// threads finish. The destructor calls this again after an explicit Stop.
void DevServer::Stop() {
  {
    std::lock_guard lock(stop_mutex_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  for (auto& l : listeners_) l.server->stop();
}

// On a timeout nothing is joined, so a later call or the destructor can still do it.
bool DevServer::WaitStopped(std::chrono::milliseconds limit) {
  std::unique_lock lock(stop_mutex_);
  if (!stop_cv_.wait_for(lock, limit, [this] { return running_ == 0; })) return false;
  lock.unlock();
  for (auto& l : listeners_) {
    if (l.thread.joinable()) l.thread.join();
  }
  return true;
}

void DevServer::WaitUnlessStopping(std::chrono::milliseconds delay) {
  std::unique_lock lock(stop_mutex_);
  // The predicate returns at once if the stop came first, and sleeps on when a finishing listener
  // notifies the same condition.
  stop_cv_.wait_for(lock, delay, [this] { return stopping_; });
}

// Holds the connection silent until the client leaves, the socket fails, the server stops or the
// limit passes. A condition variable cannot watch a socket, hence the 50 ms polling.
void DevServer::StallHandshake(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kStallLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::unique_lock lock(stop_mutex_);
      if (stop_cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping_; })) {
        return;
      }
    }
    char byte;
    // MSG_PEEK leaves any byte in place and MSG_DONTWAIT keeps the poll from blocking; 0 means the
    // peer closed its side.
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return;  // the client gave up
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
  }
}

// Runs on the connection's pool thread before its first request. The socket is stored on each
// handshake, stall or not, because the thread still holds the previous connection's value.
int DevServer::OnClientHello(SSL* ssl, int* alert, void* self_ptr) {
  auto* self = static_cast<DevServer*>(self_ptr);
  tls_connection_fd = SSL_get_fd(ssl);
  if (!self->faults_.TakeTlsStall()) return SSL_CLIENT_HELLO_SUCCESS;
  const auto start = std::chrono::steady_clock::now();
  // The client's hello has arrived; the server's never leaves.
  self->StallHandshake(tls_connection_fd);
  LogLine("", "TLS", "handshake", "-", std::chrono::steady_clock::now() - start, "fault=tls_stall");
  *alert = SSL_AD_HANDSHAKE_FAILURE;
  // However the stall ended, the handshake is aborted and no request follows.
  return SSL_CLIENT_HELLO_ERROR;
}

// The fault is taken before the API runs, and its delay comes first, so a delayed request changes
// the model only after the wait. kClose skips the API altogether, while kCutBody lets it run in
// full and spoils only the delivery.
void DevServer::ServeApi(const httplib::Request& req, httplib::Response& res) {
  const auto start = std::chrono::steady_clock::now();
  const ApiRequest request = ToApiRequest(req);
  const std::optional<Fault> fault = faults_.Take(req.method, req.path);
  if (fault && fault->delay.count() > 0) WaitUnlessStopping(fault->delay);

  // Stays "-" only for kClose, where the client gets no status; the journal then records null.
  std::string status = "-";
  if (fault && fault->kind == FaultKind::kClose) {
    // Both directions end here; httplib's own answer then fails to write.
    if (tls_connection_fd >= 0) ::shutdown(tls_connection_fd, SHUT_RDWR);
    res.status = 500;
  } else {
    ApiReply reply;
    try {
      reply = api_->Handle(request);
    } catch (const std::exception& e) {
      std::cerr << "internal error on " << req.path << ": " << e.what() << "\n";
      reply = ErrorReply("INTERNAL_ERROR");
    }
    // Also applies to the error reply made from an exception.
    if (fault) reply = ApplyFault(*fault, std::move(reply));
    if (fault && fault->kind == FaultKind::kCutBody) {
      // The length promises the whole body; half of it is sent, then the
      // provider fails and httplib drops the connection.
      auto body = std::make_shared<std::string>(std::move(reply.body));
      // httplib calls the provider after this handler returns, so the lambda shares ownership of
      // the body. For 100 bytes, Content-Length says 100 and 50 are sent.
      res.status = reply.status;
      res.set_content_provider(body->size(), reply.content_type.c_str(),
                               [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 sink.write(body->data(), body->size() / 2);
                                 return false;
                               });
    } else {
      WriteReply(reply, res);
    }
    status = std::to_string(reply.status);
  }

  // Recorded before httplib writes the response, so a client that has its reply can already find
  // the request in the journal.
  Json entry = {{"time", FormatIso8601(std::chrono::system_clock::now())},
                {"method", req.method},
                {"path", req.path},
                {"query", Json::object()},
                {"headers", JournalHeaders(req.headers)},
                {"body", req.body},
                {"status", status == "-" ? Json(nullptr) : Json(std::stoi(status))},
                {"fault", fault ? FaultToJson(*fault)["kind"] : Json(nullptr)}};
  // A repeated key keeps its last value: a=1&a=2 is stored as "a": "2".
  for (const auto& [k, v] : req.params) entry["query"][k] = v;
  journal_.Record(std::move(entry));
  LogLine("", req.method, req.path, status, std::chrono::steady_clock::now() - start,
          fault ? "fault=" + FaultToJson(*fault)["kind"].get<std::string>() : "");
}

// Control calls take no faults and leave no journal entry, so inspecting the server does not
// disturb what is inspected. Here the exception text does go back to the caller.
void DevServer::ServeControl(const httplib::Request& req, httplib::Response& res) {
  const auto start = std::chrono::steady_clock::now();
  ApiReply reply;
  try {
    reply = control_->Handle(ToApiRequest(req));
  } catch (const std::exception& e) {
    reply = JsonReply(500, {{"message", e.what()}});
  }
  WriteReply(reply, res);
  LogLine("control ", req.method, req.path, std::to_string(reply.status),
          std::chrono::steady_clock::now() - start, "");
}

}  // namespace corvanta::devserver
