// Probes of the engine management: the update to an approved release, the reset to Debian's engine and the
// debug report. `probe check-engine` (download_probes.cpp) tells which engine the driver loads.
#include "dev/DevRegistry.h"

#include "download/engine/DownloaderEngineManager.h"
#include "platform/JobService.h"
#include "platform/WaitForResult.h"

#include <QSslCertificate>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// Prints the activity log lines written since `from` lines were there (the log keeps the newest 60).
void printLogSince(const QStringList& before)
{
    // The log is a capped list, so an index taken before the run can point at another line
    // afterwards. The last old line is therefore looked up by its text. If it stood at 59 and
    // three lines pushed it to 56, printing starts at 57.
    const QStringList now = DownloaderEngineManager::activityLog();
    qsizetype start = 0;
    if (!before.isEmpty()) {
        // When the old line is no longer in the log, the whole log is printed. The same happens
        // when the log was empty before.
        const qsizetype at = now.lastIndexOf(before.last());
        start = at < 0 ? 0 : at + 1;
    }
    for (qsizetype i = start; i < now.size(); ++i)
        out() << now.at(i) << Qt::endl;
}

} // namespace

// Exit codes: 0 after an install, 1 when the update fails, 2 when the certificate file yields
// nothing.
TOLVANE_DEV_PROBE("update-engine",
                  "update-engine [--index https://HOST:PORT --version V --sha256 HEX --ca CERT.pem] "
                  "[--metadata-timeout SECONDS]: installs the release into the engine override folder (without "
                  "options: the approved release)",
                  [](const DevArgs& args) {
                      // Each option replaces one field of the approved configuration, so a run
                      // with just --index still asks for the approved version and checksum.
                      EngineUpdateConfig config = EngineUpdateConfig::approved();
                      if (args.has(u"index"_s))
                          config.indexURL = QUrl(args.value(u"index"_s));
                      if (args.has(u"version"_s))
                          config.version = args.value(u"version"_s);
                      if (args.has(u"sha256"_s))
                          config.wheelSHA256 = args.value(u"sha256"_s).toLower();
                      if (args.has(u"ca"_s)) {
                          // fromPath gives an empty list for a missing file as well as for one
                          // without a certificate. Stopping here keeps the update from starting
                          // without the certificate that was asked for.
                          config.extraCaCertificates = QSslCertificate::fromPath(args.value(u"ca"_s));
                          if (config.extraCaCertificates.isEmpty()) {
                              out() << "no certificate in " << args.value(u"ca"_s) << Qt::endl;
                              return 2;
                          }
                      }
                      // Seconds on the command line become milliseconds: 2 gives 2000.
                      if (const auto seconds = args.number(u"metadata-timeout"_s))
                          config.metadataTimeoutMs = static_cast<int>(*seconds * 1000);
                      JobService jobs;
                      // Taken before the update starts, since printLogSince needs the old last
                      // line to tell new entries from earlier ones.
                      const QStringList before = DownloaderEngineManager::activityLog();
                      const auto result = waitForResult(DownloaderEngineManager::updateToApprovedEngine(jobs, config));
                      // Printed before the result is checked, so a failed update shows its steps
                      // too.
                      printLogSince(before);
                      if (!result) {
                          out() << "failed: " << result.error().description() << " — " << result.error().userMessage()
                                << Qt::endl;
                          return 1;
                      }
                      out() << "version " << *result << Qt::endl;
                      return 0;
                  });

TOLVANE_DEV_PROBE("reset-engine", "reset-engine: removes the engine override; the driver loads Debian's yt-dlp again",
                  [](const DevArgs&) {
                      JobService jobs;
                      const QStringList before = DownloaderEngineManager::activityLog();
                      const auto removed = waitForResult(DownloaderEngineManager::removeEngineOverride(jobs));
                      // Asked after the removal has finished, so it describes the engine that is
                      // left.
                      const auto info = QCoro::waitFor(DownloaderEngineManager::currentEngineInfo());
                      printLogSince(before);
                      if (!removed)
                          return 1;
                      if (info)
                          out() << "version " << info->version << (info->isManaged ? " (managed)" : " (Debian's)")
                                << " from " << info->packagePath << Qt::endl;
                      // A removal that reports success isn't enough: the exit code is 0 just when
                      // an engine is found and it isn't the managed one.
                      return info && !info->isManaged ? 0 : 1;
                  });

TOLVANE_DEV_PROBE("debug-report",
                  "debug-report [--url U] [--category C] [--domain D]: the report that \"Copy Debug Info\" copies",
                  [](const DevArgs& args) {
                      // Keeps an option that wasn't given (nullopt) apart from one given with an
                      // empty value. The URL has no such distinction and is passed as value()
                      // returns it.
                      auto optional = [&args](const QString& name) -> std::optional<QString> {
                          if (!args.has(name))
                              return std::nullopt;
                          return args.value(name);
                      };
                      out() << QCoro::waitFor(DownloaderEngineManager::debugReport(
                          args.value(u"url"_s), optional(u"category"_s), optional(u"domain"_s)))
                            << Qt::endl;
                      return 0;
                  });
