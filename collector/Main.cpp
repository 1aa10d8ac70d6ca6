/*
 * Command line entry of the collector, with one subcommand to receive records, one to forget a
 * device and one to write a report. main fills a single Settings object from the file and the
 * options, then hands it to the chosen path. Serving chains a store, a GroupCommit in front of it
 * and a Server that submits to that. Forgetting opens the same kind of store, while a report reads
 * through a source of its own. Failures go through Fail, which prints the reason and gives exit
 * code 1.
 */
#include <signal.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>

#include "collector/ClickHouseStore.h"
#include "collector/GroupCommit.h"
#include "collector/Server.h"
#include "collector/Settings.h"
#include "collector/SqliteStore.h"
#include "collector/report/Report.h"

using namespace collector;

namespace {

int Fail(const std::string& why) {
  std::fprintf(stderr, "orbvane-collector: %s\n", why.c_str());
  return 1;
}

// The report page of the records in the store the settings name.
bool MakeReport(const Settings& settings, std::string& html, std::string& error) {
  // With ClickHouse named, the report reads the cluster alone, so records still waiting in the
  // spool are not in it.
  auto source = settings.clickhouse.empty() ? report::OpenSqliteSource(settings.database)
                                            : report::OpenClickHouseSource(settings.clickhouse);
  return report::BuildReportPage(*source, html, error);
}

// The SQLite store, or the spool in front of the ClickHouse cluster when one is named.
std::unique_ptr<Store> OpenStore(const Settings& settings, std::string& error) {
  if (!settings.clickhouse.empty()) return ClickHouseStore::Open(settings.database, settings.clickhouse, error);
  return SqliteStore::Open(settings.database, error);
}

// The order of the locals matters: they are destroyed in reverse, so GroupCommit can still commit
// its queued uploads while the store exists.
int Serve(const Settings& settings) {
  std::string error;
  auto store = OpenStore(settings, error);
  if (!store) return Fail(error);
  GroupCommit commit(*store);
  // The callback keeps a reference to settings, which belongs to main and outlives the server.
  Server server(settings, commit, [&settings](std::string& html, std::string& e) { return MakeReport(settings, html, e); });
  // Stopped by SIGINT or SIGTERM, taken here rather than by a handler.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection the peer has closed then returns an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  if (!server.Start(error)) return Fail(error);
  std::printf("orbvane-collector: listening on %s:%d (%s), %s %s\n", settings.listen.c_str(), server.Port(),
              settings.plainLoopback ? "plain HTTP" : "TLS", settings.clickhouse.empty() ? "store" : "ClickHouse spool",
              settings.database.c_str());
  // Output to a pipe is buffered, and the process now waits; without the flush a reader would not
  // learn the port chosen for --port 0.
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.Stop();
  std::printf("orbvane-collector: stopped\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"orbvane-collector: receives the game's analytics records, stores them and reports on them"};
  app.require_subcommand(1);
  Settings settings;
  std::string config;
  // The three subcommands bind these options to the same variables, which works because exactly
  // one of them is required.
  auto storeOptions = [&](CLI::App* command) {
    command->add_option("--config", config, "settings file (JSON)");
    command->add_option("--db", settings.database, "the SQLite store, or the spool in front of ClickHouse");
    command->add_option("--clickhouse", settings.clickhouse, "ClickHouse HTTP address of each shard (first: inserts)");
  };

  CLI::App* serve = app.add_subcommand("serve", "receive records at POST /eventv5");
  storeOptions(serve);
  serve->add_option("--listen", settings.listen, "address to listen on");
  serve->add_option("--port", settings.port, "port (0: any free one, printed)");
  serve->add_option("--tls-cert", settings.tlsCert, "PEM certificate chain");
  serve->add_option("--tls-key", settings.tlsKey, "PEM private key");
  serve->add_flag("--plain-loopback", settings.plainLoopback, "plain HTTP on loopback, behind a TLS proxy");
  serve->add_option("--cors-origin", settings.corsOrigins, "page origin allowed to read the answers");
  serve->add_option("--rate", settings.ratePerSecond, "uploads per second and address (0: no limit)");
  serve->add_option("--threads", settings.threads, "network threads (0: one per core)");

  std::string udid;
  CLI::App* forget = app.add_subcommand("forget", "delete a device's records and refuse its later ones");
  storeOptions(forget);
  forget->add_option("UDID", udid, "the device id")->required();

  std::string out;
  CLI::App* report = app.add_subcommand("report", "write the report page");
  storeOptions(report);
  report->add_option("--out", out, "the HTML file to write")->required();

  // The settings file first, then the command line over it: parse twice.
  try {
    app.parse(argc, argv);
    if (!config.empty()) {
      std::string error;
      if (!LoadSettings(config, settings, error)) return Fail(error);
      // Loading the file may overwrite options from the first pass, and this pass puts them back:
      // with port 9000 in the file and --port 9100 given, 9100 wins.
      app.parse(argc, argv);
    }
  } catch (const CLI::ParseError& e) {
    // A request for help arrives here as well; exit prints the help or the error and returns the
    // matching code.
    return app.exit(e);
  }

  if (*serve) return Serve(settings);
  std::string error;
  if (*forget) {
    auto store = OpenStore(settings, error);
    if (!store || !store->Forget(udid, error)) return Fail(error);
    std::printf("orbvane-collector: forgot %s\n", udid.c_str());
    return 0;
  }
  std::string html;
  if (!MakeReport(settings, html, error)) return Fail(error);
  // Opened only once the page is complete, so a failed report leaves an existing file untouched.
  std::ofstream file(out, std::ios::binary);
  file << html;
  // A stream that failed to open or to write stays failed, so this one test covers those cases
  // too.
  if (!file.flush()) return Fail("cannot write " + out);
  return 0;
}
