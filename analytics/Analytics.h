#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/ABTest.h"
#include "analytics/AnalyticsBuilder.h"
#include "analytics/AnalyticsValue.h"
#include "analytics/LogLevel.h"
#include "analytics/ParameterMap.h"
#include "analytics/Settings.h"
#include "engine/scene/Component.h"
#include "engine/scene/Routine.h"

namespace engine {
class HttpClient;
}

namespace Marrowby::Analytics {
class EventLogWriter;
}

namespace Marrowby::Analytics {

// Called with the advertising identifier when the platform answers (nullopt: none).
using AdvertisingIDReceivedDelegate = std::function<void(const std::optional<std::string>&)>;

// The library's entry point. Its static members hold all of its state for the life of the
// process; the one component instance, made by Init, drives the periodic upload. Main thread
// only; the component's writer thread writes the event-log file and its HTTP client's thread
// moves the bytes, so no frame waits for either.
//
// Deployment settings read at Init: "analytics.host" (host[:port] of the collection endpoint;
// unset: records are kept and never sent), "analytics.caBundle" (a CA file to trust in addition
// to the system's) and "analytics.timeout" (seconds per upload request, default 30).
class Analytics : public engine::ComponentT<Analytics> {
public:
  static constexpr const char* USER_PROPERTIES_FILE = "mb_an_us";
  static constexpr const char* EVENT_LOG_FILE = "mb_an_el";
  static constexpr int API_VERSION = 5;
  // Long enough for a large batch over a slow mobile link, short enough that a request that
  // never answers holds up the uploads only briefly (it then fails and is retried).
  static constexpr float kDefaultRequestTimeoutSeconds = 30.0f;

  // One upload carries the oldest pending records, at most this many and at most this much
  // form body, so it passes ordinary proxy limits and finishes on a slow link. A 413 halves it.
  static constexpr size_t kMaxBatchRecords = 500;
  static constexpr size_t kMaxBatchBodyBytes = 512 * 1024;
  // Pending records beyond either cap push out the oldest ordinary ones (never "install",
  // "idfaCollected" or "analytics_dropped"); the number dropped is reported as
  // "analytics_dropped" once there is room again.
  static constexpr size_t kMaxPendingRecords = 50000;
  static constexpr size_t kMaxPendingBytes = 20 * 1024 * 1024;
  // Records logged since the last save reach the file at most this long (real time) later,
  // which bounds what a kill can lose. The save runs on the writer's thread.
  static constexpr double kSaveDelaySeconds = 1.0;
  // The wait after a failed upload, counted from its end, never exceeds this (before jitter).
  static constexpr float kMaxRetrySeconds = 300.0f;
  // An upload's answer is never read: more than this of it is a failed attempt, so an endless
  // or inflating answer costs no memory.
  static constexpr size_t kMaxAnswerBytes = 4096;
  // A record the endpoint refuses on its own (a 4xx other than 408, 413 and 429) this many
  // times, with the usual back-off between, is set aside in DEAD_LETTER_FILE and delivery goes
  // on. The file keeps the newest kMaxSetAsideRecords.
  static constexpr int kLoneRefusalAttempts = 3;
  static constexpr size_t kMaxSetAsideRecords = 32;
  static constexpr const char* DEAD_LETTER_FILE = "mb_an_dl";
  // Preferences key: records dropped or set aside whose "analytics_dropped" is not on disk yet.
  static constexpr const char* DROPPED_KEY = "ANALYTICS_DROPPED";

  // "https://" + host + "/eventv"; empty when no host is configured.
  static std::string API_ENDPOINT();

  static inline AnalyticsBuilder Builder;
  static inline Analytics* instance = nullptr;
  static inline std::optional<ParameterMap> defaultParameters;
  static inline ParameterMap userProperties;
  static inline std::vector<std::string> eventLog;
  // The batch of the upload in flight; saved with the pending records until it is confirmed.
  static inline std::vector<std::string> copyOfEvents;
  static inline std::vector<std::string> reservedKeywords;
  static inline std::shared_ptr<Settings> settings;
  static inline float lastPush = 0.0f;
  static inline bool isRequestRunning = false;
  static inline float initialPushInterval = 0.0f;
  static inline int32_t androidVersion = -1;
  // Records pushed out by the queue cap and not yet reported.
  static inline uint64_t droppedRecords = 0;
  // The most records and form bytes the next upload may carry: halved on a refusal, grown back
  // after successes (slowly after a 413, so a smaller body limit is not met every other time).
  static inline size_t batchLimit = kMaxBatchRecords;
  static inline size_t batchBodyLimit = kMaxBatchBodyBytes;
  // Records set aside in DEAD_LETTER_FILE in this run.
  static inline uint64_t setAsideRecords = 0;

  // This process run's identifier: 32 lowercase hex digits.
  static const std::string& SESSION_ID();

  Analytics() = default;
  Analytics(const Analytics& other);
  ~Analytics() override;

  // --- start-up
  static void Init(std::shared_ptr<Settings> settings);
  static int32_t GetAndroidVersion();
  static int AddAdvertisingIDReceived(AdvertisingIDReceivedDelegate callback);  // returns a token
  static void RemoveAdvertisingIDReceived(int token);

  // --- events
  static void LogEvent(std::string_view eventName, const ParameterMap& parameters);
  static void LogEvent(std::string_view eventName);
  static void LogScreen(std::string_view screenName);
  static void LogButton(std::string_view screenName, std::string_view buttonName);
  static void LogPurchase(std::string_view sku, double price, std::string_view currency, std::string_view receipt);
  static void LogPurchase(std::string_view sku, double price, std::string_view currency, std::string_view receipt,
                          const ParameterMap& parameters);
  static void LogEventInternal(std::string_view eventName, const ParameterMap& parameters);
  static ParameterMap RemoveReservedKeys(const ParameterMap& parameters);
  static bool isReservedKey(std::string_view key);
  static ParameterMap& GetDefaultParameters(std::string_view eventName);
  // The names of the default fields (members 1 to 8 of every record).
  static bool IsDefaultField(std::string_view key);
  // Why SetUserProperty would refuse this property now ("" when it would take it).
  static std::string UserPropertyRefusal(std::string_view key, const AnalyticsValue& value);
  // The record text LogEventInternal queues, without queueing it.
  static std::string BuildEventRecord(std::string_view eventName, const ParameterMap& parameters);

  // --- user properties and A/B tests
  static void SetUserProperty(std::string_view key, AnalyticsValue value);
  static void SetUserID(std::string_view userID);
  static void LoadUserProperties();
  static void AddInitProperties();
  static void SaveUserProperties();
  static int32_t GetGroupForABTest(std::string_view abTestName);
  static ParameterMap GetABTestParameters();

  // --- persistence and upload
  static void LoadEventLog();
  // Writes the pending records and waits until they are on disk.
  static void SaveEventLog();
  engine::Routine APIRequest();

  // Tests only: forgets every static member (as a new process would start) and detaches the
  // component, which then does nothing until its engine destroys it.
  static void ResetForTests();

  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;

private:
  struct Delivery;
  static Delivery& delivery();
  static void FixCultureInfo();
  static void LogInitialEvents();
  static void SetReservedKeywords();
  static void CollectAdvertisingIdentifier();
  static void OnAdvertisingIdentifier(const std::string& identifier);
  static Settings& CurrentSettings();
  // GetABTestParameters' map, refreshed in place for each record.
  static const ParameterMap& CurrentABTestParameters();
  static bool LevelAtMost(LogLevel limit) { return CurrentSettings().LogLevel <= limit; }
  static std::string NewGuid();  // 36-character hyphenated lowercase form
  // The pending list (in flight first, then eventLog) changes only through these, which keep
  // the writer's copy, the byte count and the save schedule in step.
  static void AppendRecord(std::string record);
  static void ConfirmFront(size_t count);
  static void EnforceCap();
  static void ReportDropped();
  static void CountDropped(uint64_t count);
  static void PersistDropped();
  static void RequestSave();
  static void SetAside(const std::string& record);
  static void SyncWriter();
  static void MarkDirty();
  static void AfterSave(std::function<void()> step);
  static void RunAfterSave();

  std::unique_ptr<engine::HttpClient> _http;
  std::unique_ptr<EventLogWriter> _writer;
  std::string _endpoint;  // the upload address; empty: keep records, send nothing
};

}  // namespace Marrowby::Analytics
