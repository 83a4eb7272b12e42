/*
 * Drives the VPN tunnel and publishes its state. A connect loads or reuses the configuration, asks
 * the device to drop other VPNs, starts the tunnel and reads the stage back; a disconnect stops it
 * and reads the stage too. Stages polled by syncStage or pushed by the stream meet in
 * applyObservedStage, which arms the reconnect timer when a connected tunnel drops by itself. The
 * processing flag keeps connect and disconnect from overlapping. Since dispose() can come during a
 * wait, publish, logFlow and logError do nothing once disposed_ is set.
 */
#include "app/features/wireguard/presentation/vpn_notifier.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "app/core/api/http_error.h"
#include "app/core/async/errors.h"
#include "app/core/async/method_call.h"
#include "app/core/async/runtime.h"
#include "app/core/async/timing.h"
#include "app/core/logging/app_logger.h"
#include "app/core/logging/stack_trace.h"
#include "app/core/platform/device_client.h"
#include "app/core/platform/menu_bar_client.h"
#include "app/core/platform/tunnel_client.h"
#include "app/core/ui/error_messages.h"
#include "app/features/wireguard/data/vpn_errors.h"
#include "corvanta/channels/device.h"
#include "corvanta/channels/menu_bar.h"
#include "corvanta/engine/argument_reader.h"
#include "corvanta/engine/event_channel.h"

namespace corvanta {

namespace {

namespace dev = channels::device;
namespace mb = channels::menu_bar;
using engine::EncodableValue;

constexpr std::string_view kInterfaceName = "wg0";
constexpr std::string_view kVpnName = "Corvanta";
constexpr std::string_view kAppGroup = "group.halvex.corvanta";
constexpr std::string_view kProviderId = "halvex.corvanta.WGExtension";

// The length a user-facing string would report: UTF-16 code units.
int64_t utf16Length(std::string_view utf8) {
  // For "Да 😀" the nine bytes hold four lead bytes, and the emoji's 0xF0 counts once more, which
  // gives 5.
  int64_t n = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++n;  // a lead byte starts a character
    if ((c & 0xF8) == 0xF0) ++n;  // four-byte sequences need a surrogate pair
  }
  return n;
}

// A map member's text form, or nothing when it is absent or null.
std::optional<std::string> textOf(const engine::ArgumentReader& map, std::string_view key) {
  const EncodableValue* v = map.Find(key);
  if (!v || v->IsNull()) return std::nullopt;
  if (v->Is<std::string>()) return v->Get<std::string>();
  return engine::ToDebugString(*v);
}

// An absent, null or non-boolean value reads as false, so a host that answers 1 or "true" does not
// count as on.
bool isTrue(const EncodableValue* v) { return v && v->Is<bool>() && v->Get<bool>(); }

std::string stack() { return currentStackTrace(); }

}  // namespace

std::shared_ptr<VpnNotifier> VpnNotifier::create(Dependencies deps) {
  // The shared_ptr has to exist before the calls below: attachMacMenuBarChannel uses
  // weak_from_this, which is still empty inside the constructor.
  std::shared_ptr<VpnNotifier> notifier(new VpnNotifier(std::move(deps)));
  notifier->attachMacMenuBarChannel();
  // First observer, not told the initial state.
  notifier->tray_subscription_ =
      notifier->listen([raw = notifier.get()](const VpnState&) { raw->pushStateToMacMenuBar(); });
  return notifier;
}

VpnNotifier::VpnNotifier(Dependencies deps) : StateNotifier(VpnState{}), deps_(std::move(deps)) {
  // Wall time is needed to compare with access_expires_at; ages and timers run on
  // async::CurrentClock() instead. A source supplied by the caller is kept.
  if (!deps_.utcNow) deps_.utcNow = [] { return std::chrono::system_clock::now(); };
}

VpnNotifier::~VpnNotifier() = default;

// The one place that sets the state. A change that leaves out .error clears the message on show,
// so callers that want to keep it pass state().error again.
void VpnNotifier::publish(VpnState::Changes changes) {
  if (disposed_) return;
  setState(state().copyWith(std::move(changes)));
}

void VpnNotifier::logFlow(std::string_view event, LogExtra extra) {
  if (disposed_) return;
  LogExtra fields = LogExtra::object();
  // These fields show the state at the moment of the call: "connect_start" is logged before its
  // publish and so still carries the old stage.
  fields["stage"] = state().stage;
  fields["initialized"] = state().initialized;
  fields["hasConfig"] = state().config != nullptr;
  // Extras are written last, so an extra named "stage" replaces the standard field. An extra that
  // is not an object adds nothing.
  if (extra.is_object()) {
    for (auto& [key, value] : extra.items()) fields[key] = value;
  }
  AppLogger::log("vpn_flow", event, fields);
}

void VpnNotifier::logError(std::string_view tag, std::exception_ptr error, LogExtra extra) {
  if (disposed_) return;
  AppLogger::error(tag, error, stack(), extra);
}

// ---- configuration

async::Future<void> VpnNotifier::loadConfig(bool forceRefresh, bool syncStageAfterLoad) {
  // The frame owns the notifier from here on, so it outlives the waits below even when the caller
  // lets go of its last pointer. The other coroutines do the same.
  auto self = shared_from_this();
  if (!forceRefresh && state().config) co_return;
  if (config_load_in_flight_.valid()) {
    // A forced call joins the load that is running; its own arguments go.
    async::Future<void> running = config_load_in_flight_;
    // The worker reports a failure through state().error, so the joining caller swallows the
    // exception and looks at the state afterwards.
    try {
      co_await running;
    } catch (...) {
    }
    co_return;
  }
  const uint64_t id = ++config_load_id_;
  async::Future<void> load = loadConfigWorker(syncStageAfterLoad);
  // A load that ended without suspending is not stored, as there is nothing left to join.
  if (!load.ready()) config_load_in_flight_ = load;
  try {
    co_await load;
  } catch (...) {
  }
  // Cleared only when no later load has taken the slot; wiping a newer one would let the next call
  // start a second fetch beside it.
  if (config_load_id_ == id) config_load_in_flight_ = {};
}

async::Future<void> VpnNotifier::loadConfigWorker(bool syncStageAfterLoad) {
  auto self = shared_from_this();
  logFlow("load_config_start");
  // The empty change drops the old message, so that connect() can read state().error afterwards as
  // the outcome of this load.
  publish({});
  std::exception_ptr failure;
  try {
    async::Future<WireguardConfigResponse> fetch = deps_.fetchConfig();
    WireguardConfigResponse response = co_await fetch;
    if (!alive()) co_return;
    logFlow("load_config_received", {{"serverAddress", response.serverAddress().value_or("")},
                                     {"configSize", utf16Length(response.config)}});
    // The module is initialised before the config is published, so a failure here ends in the
    // handler below and leaves no config in the state.
    if (!state().initialized) {
      async::Future<void> init = initialize();
      co_await init;
      if (!alive()) co_return;
    }
    // The time and the config belong together: canReuseConfigForConnect needs both, and a failed
    // load clears both.
    config_loaded_at_ = async::CurrentClock().Now();
    publish({.config = std::make_shared<const WireguardConfigResponse>(std::move(response))});
    logFlow("load_config_success");
    // connect() passes false, because startPluginTunnel reads the stage itself once the tunnel has
    // been started.
    if (syncStageAfterLoad) {
      async::Future<void> sync = syncStage();
      co_await sync;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !alive()) co_return;

  logError("vpn_load_config", failure);
  logFlow("load_config_failed", {{"error", errorText(failure)}});
  std::string message;
  try {
    std::rethrow_exception(failure);
  } catch (const HttpError& e) {
    message = uiErrorMessageFromHttpError(e);
  } catch (const VpnUserFacingError&) {
    // initialize() throws this type after publishing its own message; the load's text takes that
    // message's place.
    message = vpn_messages::kConfigLoadFailed;
  } catch (...) {
    message = uiErrorMessageFromError(failure, vpn_messages::kConfigLoadFailed);
  }
  config_loaded_at_.reset();
  publish({.error = std::move(message), .clearConfig = true});
}

async::Future<void> VpnNotifier::initialize() {
  auto self = shared_from_this();
  logFlow("initialize_start");
  std::exception_ptr failure;
  try {
    async::Future<void> init = deps_.tunnel->initialize(
        std::string(kInterfaceName), std::string(kVpnName), std::string(kAppGroup));
    co_await init;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive()) co_return;
  if (failure) {
    logError("vpn_initialize", failure);
    logFlow("initialize_failed", {{"error", errorText(failure)}});
    // The message is published for the user and thrown to stop the caller. When syncStage was the
    // caller it only logs the exception, so this text stays on show.
    publish({.error = std::string(vpn_messages::kInitializeFailed)});
    throw VpnUserFacingError(std::string(vpn_messages::kInitializeFailed));
  }
  publish({.initialized = true});
  logFlow("initialize_success");
  // Stage events are followed only once the plug-in has accepted the initialization. A failed
  // subscription is logged in listenStage and does not undo it.
  listenStage();
}

bool VpnNotifier::canReuseConfigForConnect() const {
  const auto& config = state().config;
  if (!config || !config_loaded_at_) return false;
  if (async::CurrentClock().Now() - *config_loaded_at_ > kConfigReuseFor) return false;
  // A config in this mode is fetched again for every connect, however recent it is.
  if (config->accessMode == "limited_telegram") return false;
  // Without an expiry, which includes a date that could not be read, only the age limits the
  // reuse. With one, the config stops being reused kExpiryMargin before that instant.
  return !config->accessExpiresAt || deps_.utcNow() < *config->accessExpiresAt - kExpiryMargin;
}

// Gives one entry at most, so the loop in connect() runs no more than once. An answer that has
// servers in its list but no top-level text gives none, and connect() ends with kNoServerAddress.
std::vector<WireguardServerConfig> VpnNotifier::connectConfigsFor(
    const WireguardConfigResponse& response) {
  // Only the top-level configuration is tried; the server list is not.
  if (auto legacy = response.legacyConfig()) return {std::move(*legacy)};
  return {};
}

// ---- connect

async::Future<void> VpnNotifier::connect() {
  auto self = shared_from_this();
  // No wait lies between this test and the publish that sets processing, so a second call made
  // during a later wait is turned away here.
  if (disposed_ || state().processing || isActiveVpnStage(state().stage)) co_return;
  // Clears the mark of an earlier disconnect; while it is set, applyObservedStage schedules no
  // reconnect.
  user_requested_disconnect_ = false;
  logFlow("connect_start");
  publish({.stage = std::string(vpn_stage::kConnecting), .processing = true});

  async::Future<void> load = loadConfig(!canReuseConfigForConnect(), false);
  co_await load;
  if (!alive()) co_return;
  // loadConfig swallows the worker's exceptions, so a failure shows only in the state. The publish
  // above cleared any older message, which means an error found here arose during this connect.
  if (!state().config || state().error) {
    publish({.stage = std::string(vpn_stage::kDisconnected),
             .error = state().error,
             .processing = false});
    co_return;
  }
  const std::vector<WireguardServerConfig> candidates = connectConfigsFor(*state().config);
  if (candidates.empty()) {
    publish({.stage = std::string(vpn_stage::kDisconnected),
             .error = std::string(vpn_messages::kNoServerAddress),
             .processing = false});
    co_return;
  }

  std::exception_ptr failure;
  try {
    // The snapshot goes to the log only; its values do not change the steps that follow.
    async::Future<VpnStatusSnapshot> read = readVpnStatusSnapshot();
    const VpnStatusSnapshot snapshot = co_await read;
    if (!alive()) co_return;
    logFlow("connect_preflight", {{"ourVpnActive", snapshot.ourVpnActive},
                                  {"anyVpnActive", snapshot.anyVpnActive},
                                  {"ourStatus", snapshot.ourStatus}});

    std::exception_ptr othersFailure;
    EncodableValue othersAnswer;
    // Its own try block lets the connect go on when other VPNs could not be dropped; the outer
    // handler would end the attempt.
    try {
      async::Future<EncodableValue> others = deps_.device->disconnectOtherVpns();
      othersAnswer = co_await others;
    } catch (...) {
      othersFailure = std::current_exception();
    }
    if (!alive()) co_return;
    if (othersFailure) {
      logError("vpn_windows_disconnect_other_vpns", othersFailure);
      logFlow("windows_disconnect_other_vpns_failed", {{"error", errorText(othersFailure)}});
    } else {
      logFlow("windows_disconnect_other_vpns", {{"success", isTrue(&othersAnswer)}});
    }

    std::exception_ptr lastFailure;
    bool connected = false;
    for (const WireguardServerConfig& candidate : candidates) {
      std::string address = !candidate.endpoint.empty()
                                ? candidate.endpoint
                                : extractEndpoint(candidate.config).value_or(std::string());
      // A candidate without an address is skipped and leaves lastFailure null. If that was the
      // only one, the loop ends with neither success nor failure and kNoEndpointReachable is
      // thrown.
      if (address.empty()) continue;
      std::exception_ptr candidateFailure;
      try {
        logFlow("connect_candidate_start",
                {{"serverId", candidate.id}, {"serverAddress", address}});
        async::Future<void> start = startPluginTunnel(candidate);
        co_await start;
        // startPluginTunnel also returns normally when the notifier was disposed during its waits,
        // so a plain return does not yet prove a start.
        if (!alive()) co_return;
        logFlow("connect_candidate_success", {{"serverId", candidate.id}});
        runPostConnectDiagnostics(candidate);
        connected = true;
      } catch (...) {
        // A coroutine may not co_await inside a handler, so the exception is stored and the stop
        // is awaited after the block.
        candidateFailure = std::current_exception();
      }
      if (!alive()) co_return;
      if (connected) break;
      lastFailure = candidateFailure;
      logError("vpn_connect_candidate", candidateFailure,
               {{"serverId", candidate.id}, {"serverAddress", address}});
      logFlow("connect_candidate_failed",
              {{"serverId", candidate.id}, {"error", errorText(candidateFailure)}});
      // A start whose wait timed out is not withdrawn and may still come up late, so the tunnel is
      // stopped before the failure is reported.
      async::Future<void> stop = stopCurrentTunnelBestEffort();
      co_await stop;
      if (!alive()) co_return;
    }
    if (!connected) {
      if (lastFailure) std::rethrow_exception(lastFailure);
      throw std::runtime_error(std::string(kNoEndpointReachable));
    }
    // Success means that the plug-in acknowledged the start. The published stage is whatever
    // syncStage observed, and a failed read there does not throw.
    logFlow("connect_success");
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive()) co_return;
  if (failure) {
    logError("vpn_connect", failure);
    logFlow("connect_failed", {{"error", errorText(failure)}});
    publish(
        {.stage = std::string(vpn_stage::kDisconnected), .error = userFacingConnectError(failure)});
  }
  // Reached after success and failure alike, to release the processing flag. The error is passed
  // again because this publish would otherwise wipe the one set just above.
  publish({.error = state().error, .processing = false});
}

async::Future<void> VpnNotifier::startPluginTunnel(WireguardServerConfig candidate) {
  auto self = shared_from_this();
  std::optional<std::string> address = candidate.serverAddress();
  if (!address || address->empty()) {
    throw VpnUserFacingError(std::string(vpn_messages::kConfigWithoutServerAddress));
  }
  logFlow("connect_wireguard_start", {{"serverId", candidate.id}, {"serverAddress", *address}});
  std::exception_ptr failure;
  try {
    // The request is not withdrawn when the wait ends; a late answer is
    // ignored.
    async::Future<void> start =
        deps_.tunnel->start(*address, candidate.config, std::string(kProviderId));
    async::Future<void> acknowledged =
        async::timeout(std::move(start), kStartAcknowledgeTimeout, "tunnel start");
    co_await acknowledged;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Three types are turned into finished texts. Any other exception finds no handler here and
    // leaves the function unchanged, for userFacingConnectError to sort.
    try {
      std::rethrow_exception(failure);
    } catch (const async::TimeoutError&) {
      throw VpnUserFacingError(std::string(vpn_messages::kStartNotAcknowledged));
    } catch (const async::PlatformError& e) {
      throw mapPlatformConnectError(e);
    } catch (const async::MissingPluginError&) {
      throw VpnUserFacingError(std::string(vpn_messages::kModuleMissing));
    }
  }
  if (!alive()) co_return;
  logFlow("connect_wireguard_started");
  // The acknowledgement answers the request and need not mean that the tunnel is up, so the stage
  // is read after a pause.
  async::Future<void> wait = async::delay(kStageSyncDelay);
  co_await wait;
  if (!alive()) co_return;
  async::Future<void> sync = syncStage();
  co_await sync;
}

// A failure is logged and swallowed, so the error of the candidate that led to the stop remains
// the one the user hears about. The pause is skipped when the stop itself fails.
async::Future<void> VpnNotifier::stopCurrentTunnelBestEffort() {
  auto self = shared_from_this();
  std::exception_ptr failure;
  try {
    async::Future<void> stop = deps_.tunnel->stop();
    co_await stop;
    async::Future<void> wait = async::delay(kAfterStopDelay);
    co_await wait;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logError("vpn_stop_current_tunnel_best_effort", failure);
}

namespace {

// A free coroutine with parameters taken by value: they live in its frame until the detached run
// ends. A lambda coroutine's captures would instead die with the lambda object.
async::Future<void> logProbeResult(std::shared_ptr<VpnNotifier> notifier,
                                   WireguardServerConfig candidate, std::function<void(bool)> log) {
  async::Future<bool> probe = notifier->probeTunnelDns(candidate);
  const bool reachable = co_await probe;
  log(reachable);
}

}  // namespace

void VpnNotifier::runPostConnectDiagnostics(WireguardServerConfig candidate) {
  std::weak_ptr<VpnNotifier> weak = weak_from_this();
  // Copied before the move below. Function arguments are evaluated in no fixed order, so reading
  // candidate.id inside the call could find it already emptied.
  std::string id = candidate.id;
  // Nobody waits for the probe, so a slow DNS answer holds up neither the connect nor its result.
  async::Detach(logProbeResult(
      shared_from_this(), std::move(candidate), [weak, id = std::move(id)](bool reachable) {
        if (auto self = weak.lock()) {
          self->logFlow("dns_probe_advisory", {{"serverId", id}, {"reachable", reachable}});
        }
      }));
}

async::Future<bool> VpnNotifier::probeTunnelDns(WireguardServerConfig candidate) {
  auto self = shared_from_this();
  const std::string server = candidate.dnsServer().value_or(std::string(kDefaultDnsServer));
  std::exception_ptr failure;
  try {
    async::Future<bool> answered = deps_.sendDnsQuery(server);
    // A false answer is returned as it is. An exception is logged as well and then counts as
    // false, so the detached caller does not have to handle it.
    co_return co_await answered;
  } catch (...) {
    failure = std::current_exception();
  }
  logError("vpn_dns_probe", failure, {{"serverId", candidate.id}, {"dnsServer", server}});
  logFlow("dns_probe_failed",
          {{"serverId", candidate.id}, {"dnsServer", server}, {"error", errorText(failure)}});
  co_return false;
}

// ---- stages

std::string VpnNotifier::stageName(std::optional<Stage> stage) {
  // An absent stage becomes "unknown", which normalizedStage reads as disconnected.
  if (!stage) return "unknown";
  std::string name(channels::wireguard_tunnel::StageName(*stage));
  // The cast is needed because tolower is undefined for negative values, which a plain char can
  // hold.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::string_view VpnNotifier::normalizedStage(std::string_view raw, bool pluginConnected) {
  // "reasserting" counts as connected, so a tunnel that is renewing its link does not look like a
  // drop and start a reconnect. A set pluginConnected wins over any raw name.
  if (pluginConnected || raw == "connected" || raw == "reasserting") return vpn_stage::kConnected;
  if (raw == "connecting" || raw == "authenticating" || raw == "preparing") {
    return vpn_stage::kConnecting;
  }
  return vpn_stage::kDisconnected;
}

void VpnNotifier::listenStage() {
  // The old subscription goes first, so a second initialization never leaves two streams feeding
  // applyObservedStage.
  stage_subscription_.reset();
  std::weak_ptr<VpnNotifier> weak = weak_from_this();
  try {
    // The handlers hold weak pointers: the subscription is a member, and a shared pointer in it
    // would let the notifier keep itself alive.
    stage_subscription_ = deps_.tunnel->listenStages(
        [weak](std::optional<Stage> stage) {
          auto self = weak.lock();
          if (!self || !self->alive()) return;
          std::string raw = stageName(stage);
          self->logFlow("stage_snapshot", {{"rawStage", raw}});
          self->applyObservedStage(raw, false);
        },
        [weak](const engine::StreamError& error) {
          auto self = weak.lock();
          if (!self || !self->alive()) return;
          AppLogger::error("vpn_stage_stream",
                           "stage stream error " + error.code + ": " + error.message, stack());
        });
  } catch (...) {
    AppLogger::error("vpn_listen_stage", std::current_exception(), stack());
  }
}

async::Future<void> VpnNotifier::syncStage() {
  auto self = shared_from_this();
  if (disposed_) co_return;
  logFlow("sync_stage_start");
  std::exception_ptr failure;
  try {
    if (!state().initialized) {
      async::Future<void> init = initialize();
      co_await init;
      if (!alive()) co_return;
    }
    async::Future<std::optional<Stage>> firstQuery = deps_.tunnel->stage();
    const std::optional<Stage> first = co_await firstQuery;
    if (!alive()) co_return;
    async::Future<std::optional<Stage>> secondQuery = deps_.tunnel->stage();
    const std::optional<Stage> second = co_await secondQuery;
    if (!alive()) co_return;
    // The first read supplies the name, the second only this flag. If the tunnel comes up between
    // them, "connecting" followed by kConnected is applied as connected. An empty second answer
    // compares unequal and gives false.
    const bool pluginConnected = second == Stage::kConnected;
    const std::string raw = stageName(first);
    applyObservedStage(raw, pluginConnected);
    logFlow("sync_stage_success", {{"rawStage", raw}, {"pluginConnected", pluginConnected}});
  } catch (...) {
    failure = std::current_exception();
  }
  // A failed read leaves the stage as it was and does not reach the caller.
  if (failure && alive()) {
    logError("vpn_sync_stage", failure);
    logFlow("sync_stage_failed", {{"error", errorText(failure)}});
  }
}

void VpnNotifier::applyObservedStage(const std::string& raw, bool pluginConnected) {
  const std::string normalized(normalizedStage(raw, pluginConnected));
  if (!alive()) return;
  // A copy, because the publish below replaces the state and the test at the end needs the stage
  // before it.
  const std::string previous = state().stage;
  const bool changed = previous != normalized;
  const bool hadError = state().error.has_value();
  // An observed stage always clears a pending message.
  if (changed || hadError) publish({.stage = normalized});
  logFlow("stage_applied", {{"incomingStage", raw},
                            {"normalizedStage", normalized},
                            {"pluginConnected", pluginConnected},
                            {"stateChanged", changed || hadError}});
  // Only the step from connected to disconnected is a drop; connecting to disconnected is not.
  // While processing is set, connect() or disconnect() is at work and may cause the change itself.
  if (normalized == vpn_stage::kDisconnected && previous == vpn_stage::kConnected &&
      !user_requested_disconnect_ && !state().processing) {
    scheduleReconnect();
  }
}

// ---- reconnect

void VpnNotifier::scheduleReconnect() {
  // At most one timer runs; a new drop replaces the one still waiting.
  reconnect_timer_.Cancel();
  const int64_t n = reconnect_attempts_;
  if (n >= kMaxReconnectAttempts) {
    logFlow("auto_reconnect_give_up", {{"attempts", n}});
    // The text of kReconnectGaveUp names 5 attempts, so it has to change along with
    // kMaxReconnectAttempts.
    publish({.error = std::string(vpn_messages::kReconnectGaveUp), .reconnectAttempt = 0});
    reconnect_attempts_ = 0;
    return;
  }
  // n counts the attempts already scheduled: with n = 2 the third delay is used and attempt 3 is
  // published. The clamp keeps the index within 0 to 4 even if the maximum is raised.
  const auto delay = kReconnectDelays[static_cast<size_t>(std::clamp<int64_t>(n, 0, 4))];
  reconnect_attempts_ = n + 1;
  publish({.reconnectAttempt = n + 1});
  logFlow("auto_reconnect_scheduled",
          {{"attempt", n + 1},
           {"maxAttempts", kMaxReconnectAttempts},
           {"delaySeconds", std::chrono::duration_cast<std::chrono::seconds>(delay).count()}});
  std::weak_ptr<VpnNotifier> weak = weak_from_this();
  reconnect_timer_ = async::CurrentClock().StartTimer(delay, [weak] {
    auto self = weak.lock();
    // Checked when the timer fires, since the notifier may be gone or the user may have asked for
    // a disconnect in the meantime.
    if (!self || !self->alive() || self->user_requested_disconnect_) return;
    self->logFlow("auto_reconnect_attempt", {{"attempt", self->reconnect_attempts_}});
    // connect() returns at once when another operation is running or the stage is active again, so
    // a late timer starts nothing twice.
    async::Detach(self->connect());
  });
}

void VpnNotifier::cancelReconnect() {
  reconnect_timer_.Cancel();
  reconnect_attempts_ = 0;
  publish({.reconnectAttempt = 0});
}

// ---- disconnect

async::Future<void> VpnNotifier::disconnect() {
  auto self = shared_from_this();
  if (disposed_ || state().processing || !state().canDisconnect()) co_return;
  // Set before the stop, so that the drop it causes is not taken for a lost tunnel.
  user_requested_disconnect_ = true;
  cancelReconnect();
  logFlow("disconnect_start");
  publish({.processing = true});
  std::exception_ptr failure;
  try {
    async::Future<void> stop = deps_.tunnel->stop();
    co_await stop;
    if (!alive()) co_return;
    async::Future<void> wait = async::delay(kAfterStopDelay);
    co_await wait;
    if (!alive()) co_return;
    // syncStage handles its own failures, so an unreadable stage does not fail the disconnect; the
    // handler below is there mainly for the stop.
    async::Future<void> sync = syncStage();
    co_await sync;
    if (!alive()) co_return;
    // Whatever the sync saw, the user asked for the tunnel to be down.
    publish({.stage = std::string(vpn_stage::kDisconnected)});
    logFlow("disconnect_success");
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive()) co_return;
  if (failure) {
    logError("vpn_disconnect", failure);
    logFlow("disconnect_failed", {{"error", errorText(failure)}});
    // The stage is left alone, because after a failed stop the tunnel may still be running.
    publish({.error = std::string(vpn_messages::kDisconnectFailed)});
  }
  publish({.error = state().error, .processing = false});
}

// ---- host status

async::Future<VpnStatusSnapshot> VpnNotifier::readVpnStatusSnapshot() {
  auto self = shared_from_this();
  const auto now = async::CurrentClock().Now();
  // The limit is inclusive: a snapshot exactly kSnapshotCacheFor old is still used.
  if (cached_snapshot_ && cached_snapshot_at_ && now - *cached_snapshot_at_ <= kSnapshotCacheFor) {
    co_return *cached_snapshot_;
  }
  if (snapshot_in_flight_.valid()) {
    // The caller shares the running read together with its result, or its exception, instead of
    // asking the host twice.
    async::Future<VpnStatusSnapshot> running = snapshot_in_flight_;
    co_return co_await running;
  }
  async::Future<VpnStatusSnapshot> read = readVpnStatusSnapshotFromNative();
  if (!read.ready()) snapshot_in_flight_ = read;
  std::exception_ptr failure;
  VpnStatusSnapshot snapshot;
  try {
    snapshot = co_await read;
  } catch (...) {
    failure = std::current_exception();
  }
  // Emptied before the rethrow; otherwise later calls would keep joining a read that has already
  // failed.
  snapshot_in_flight_ = {};
  if (failure) std::rethrow_exception(failure);
  // This also stores the default snapshot that comes back when both host reads failed, so the host
  // is asked again only after the cache has aged. The age counts from the end of the read.
  cached_snapshot_ = snapshot;
  cached_snapshot_at_ = async::CurrentClock().Now();
  co_return snapshot;
}

async::Future<VpnStatusSnapshot> VpnNotifier::readVpnStatusSnapshotFromNative() {
  auto self = shared_from_this();
  std::exception_ptr failure;
  EncodableValue answer;
  try {
    async::Future<EncodableValue> read = deps_.device->getVpnStatusSnapshot();
    answer = co_await read;
  } catch (...) {
    failure = std::current_exception();
  }
  // A failed call is logged and an answer that is not a map is not, but both go on to the older
  // read below.
  if (failure) {
    logError("vpn_native_snapshot_map", failure);
  } else if (answer.Is<engine::EncodableMap>()) {
    engine::ArgumentReader map(answer);
    VpnStatusSnapshot snapshot;
    snapshot.ourVpnActive = isTrue(map.Find(dev::kOurVpnActiveKey));
    snapshot.anyVpnActive = isTrue(map.Find(dev::kAnyVpnActiveKey));
    snapshot.ourStatus = textOf(map, dev::kOurStatusKey).value_or("unknown");
    snapshot.lastDisconnectError = textOf(map, dev::kLastDisconnectErrorKey).value_or("");
    snapshot.sharedStatus = textOf(map, dev::kSharedStatusKey).value_or("");
    co_return snapshot;
  }

  // The older single-flag read, for a host without the snapshot.
  failure = nullptr;
  EncodableValue active;
  try {
    async::Future<EncodableValue> read = deps_.device->isVpnActive();
    active = co_await read;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logError("vpn_native_snapshot_legacy", failure);
    co_return VpnStatusSnapshot{};
  }
  const bool on = isTrue(&active);
  // The single flag fills both active fields, since it cannot tell our VPN from another.
  co_return VpnStatusSnapshot{on, on, on ? "connected" : "disconnected", "", ""};
}

// ---- tray

void VpnNotifier::attachMacMenuBarChannel() {
  if (!deps_.menuBar) return;
  // Weak: the handler outlives this controller until a newer one replaces
  // it, and a disposed controller takes no more commands.
  std::weak_ptr<VpnNotifier> weak = weak_from_this();
  deps_.menuBar->setCommandHandler([weak](const std::string& method) {
    auto self = weak.lock();
    if (!self || !self->alive()) return;
    // No guard against repeated clicks is needed, as connect() and disconnect() return at once
    // while processing is set. Other method names are ignored.
    if (method == mb::kMenuBarConnect) {
      async::Detach(self->connect());
    } else if (method == mb::kMenuBarDisconnect) {
      async::Detach(self->disconnect());
    } else if (method == mb::kWindowBecameVisible) {
      async::Detach(self->syncStage());
    }
  });
}

void VpnNotifier::pushStateToMacMenuBar() {
  // Connecting counts as off, so once off has been sent, going from disconnected to connecting
  // sends nothing more.
  const bool on = state().stage == vpn_stage::kConnected;
  if (last_menu_bar_on_ == on) return;
  // A failed send counts as sent: the host hears again at the next change.
  last_menu_bar_on_ = on;
  if (deps_.menuBar) (void)deps_.menuBar->setVpnState(on);
}

// ---- end

void VpnNotifier::dispose() {
  if (disposed_) return;
  // The timer and both subscriptions go before the flag and the listeners, so none of them calls
  // into a disposed notifier. Running coroutines still hold it and end by their own checks. The
  // tunnel itself is not stopped.
  reconnect_timer_.Cancel();
  stage_subscription_.reset();
  tray_subscription_.reset();
  disposed_ = true;
  clearListeners();
}

}  // namespace corvanta
