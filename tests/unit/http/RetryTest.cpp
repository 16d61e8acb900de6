// Waiting and trying again: which failures are tried again and after what wait (the retry
// policy's decisions, the Retry-After field read), the rate floor's sliding window, and the
// client's waits against scripted servers: Retry-After honoured or beyond its maximum, waits that
// double, a reset part resumed within the request, a stop during a wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "HttpFixture.h"
#include "config/StateFile.h"
#include "http/HttpText.h"
#include "http/PartResume.h"
#include "http/RetryPolicy.h"
#include "http/TransferPace.h"
#include "platform/Socket.h"
#include "support/FaultServer.h"

namespace {

using namespace std::chrono_literals;
using ondravel::http::RetryPolicy;
using ondravel::http::RetrySettings;
using testsupport::FaultScript;
using testsupport::FaultServer;
using Next = RetryPolicy::Next;

// Outcomes shared by the rows below. A socket failure carries the Winsock error as its second code
// and an HTTP failure the status. kCut has no second code.
const Outcome kRefusedConnection = Outcome::failure(code::kSocketError, platform::kWsaEconnrefused);
const Outcome kReset = Outcome::failure(code::kSocketError, platform::kWsaEconnreset);
const Outcome kCut = Outcome::failure(code::kAnswerIncomplete);
const Outcome kNotFound = Outcome::failure(code::kHttpStatus, 404);
const Outcome kUnavailable = Outcome::failure(code::kHttpStatus, 503);

// ---------------------------------------------------------------------------------------------
// The policy's decisions, on a clock of its own

TEST(RetryPolicyTest, TransientFailuresWaitAndOthersKeepTheirAttempts) {
  struct Row {
    const char* name;
    // Written as the outcome, then a flag for an entity beyond its bound, then the Retry-After
    // text; a row leaves out what it does not need.
    RetryPolicy::Failure failure;
    bool transient;
  };
  // kCut stands here twice and differs only in the flag: the flag alone turns a cut answer,
  // otherwise tried again, into a failure that waiting cannot mend.
  const Row rows[] = {
      {"connection refused", {kRefusedConnection}, true},
      {"receive time-out or rate floor", {Outcome::failure(code::kSocketError, platform::kWsaEtimedout)}, true},
      {"reset", {kReset}, true},
      {"answer cut", {kCut}, true},
      {"entity beyond its bound", {kCut, true}, false},
      {"408", {Outcome::failure(code::kHttpStatus, 408)}, true},
      {"429", {Outcome::failure(code::kHttpStatus, 429)}, true},
      {"500", {Outcome::failure(code::kHttpStatus, 500)}, true},
      {"502", {Outcome::failure(code::kHttpStatus, 502)}, true},
      {"503", {kUnavailable}, true},
      {"504", {Outcome::failure(code::kHttpStatus, 504)}, true},
      {"404", {kNotFound}, false},
      {"403", {Outcome::failure(code::kHttpStatus, 403)}, false},
      {"refused request text", {Outcome::failure(code::kSocketError, platform::kWsaEinval)}, false},
      {"unknown host", {Outcome::failure(code::kSocketError, platform::kWsaHostNotFound)}, false},
      {"file not written", {Outcome::failure(code::kAnswerNotStored)}, false},
      {"malformed answer", {Outcome::failure(code::kNoHttpStatus)}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // transientReason gives a text for a failure worth waiting for and an empty one for the rest,
    // so emptiness is the whole decision.
    EXPECT_EQ(!RetryPolicy::transientReason(row.failure).empty(), row.transient);
  }
}

// One failure reported to a course and the decision expected for it. The steps of a row go to the
// same course, so their order matters: each one adds to the attempts and to the time elapsed.
struct Step {
  RetryPolicy::Failure failure;
  int atS;  // seconds after the first failure
  Next next;
  // Both bounds are inclusive, which leaves room for the jitter; equal bounds demand an exact
  // delay. For the other decisions they are left at 0 and not looked at.
  int64_t minimumMs, maximumMs;  // the delay, for Wait
};

struct CourseRow {
  const char* name;
  // In order: the first delay in milliseconds, the window in seconds, the longest Retry-After
  // accepted in seconds.
  RetrySettings settings;
  std::vector<Step> steps;
};

TEST(RetryPolicyTest, ACourseWaitsDoublingWithinItsWindowAndHonoursRetryAfter) {
  // With a first delay of 1000 ms the nominal waits are 1000, 2000, 4000, 8000 and 16000, each
  // with up to a quarter more. The sixth would be 32000 and is held at 30000 without jitter. With
  // a delay of 10 ms the quarter is cut to whole milliseconds, hence 10 to 12. The window ends a
  // course only from the third attempt on: with a window of 1 s, the second failure at 5 s still
  // waits and the third at 6 s gives up.
  const CourseRow rows[] = {
      {"no delay and no window: three attempts back to back",
       {0, 0, 300},
       {{{kRefusedConnection}, 0, Next::Wait, 0, 0},
        {{kRefusedConnection}, 0, Next::Wait, 0, 0},
        {{kRefusedConnection}, 0, Next::GiveUp, 0, 0}}},
      {"a status that waiting does not mend: three attempts at once",
       {1000, 120, 300},
       {{{kNotFound}, 0, Next::Again, 0, 0},
        {{kNotFound}, 0, Next::Again, 0, 0},
        {{kNotFound}, 0, Next::GiveUp, 0, 0}}},
      {"waits double with a quarter of jitter, within the window",
       {1000, 120, 300},
       {{{kRefusedConnection}, 0, Next::Wait, 1000, 1250},
        {{kRefusedConnection}, 1, Next::Wait, 2000, 2500},
        {{kRefusedConnection}, 3, Next::Wait, 4000, 5000},
        {{kRefusedConnection}, 7, Next::Wait, 8000, 10000},
        {{kRefusedConnection}, 15, Next::Wait, 16000, 20000},
        {{kRefusedConnection}, 31, Next::Wait, 30000, 30000},
        {{kRefusedConnection}, 61, Next::Wait, 30000, 30000},
        {{kRefusedConnection}, 120, Next::GiveUp, 0, 0}}},
      {"three attempts even past the window",
       {10, 1, 300},
       {{{kReset}, 0, Next::Wait, 10, 12}, {{kReset}, 5, Next::Wait, 20, 25}, {{kReset}, 6, Next::GiveUp, 0, 0}}},
      {"Retry-After in seconds, then as a date gone by",
       {1000, 120, 300},
       {{{kUnavailable, false, "2"}, 0, Next::Wait, 2000, 2000},
        {{kUnavailable, false, "Sun, 06 Nov 1994 08:49:37 GMT"}, 2, Next::Wait, 0, 0},
        {{kUnavailable, false, "2"}, 200, Next::GiveUp, 0, 0}}},
      {"Retry-After beyond the maximum", {1000, 120, 300}, {{{kUnavailable, false, "301"}, 0, Next::CallLater, 0, 0}}},
      {"Retry-After at the maximum", {1000, 120, 300}, {{{kUnavailable, false, "300"}, 0, Next::Wait, 300000, 300000}}},
      {"Retry-After of another status is not read",
       {1000, 120, 300},
       {{{Outcome::failure(code::kHttpStatus, 500), false, "900"}, 0, Next::Wait, 1000, 1250}}},
      {"a Retry-After that is no wait: the usual backoff",
       {1000, 120, 300},
       {{{kUnavailable, false, "soon"}, 0, Next::Wait, 1000, 1250}}},
  };
  // The time of each failure is passed in, so a course of 120 s runs without sleeping.
  const RetryPolicy::Clock::time_point start{};
  for (const CourseRow& row : rows) {
    SCOPED_TRACE(row.name);
    RetryPolicy policy(row.settings);
    // Three is the number of attempts a course has in any case. Transient failures may go beyond
    // it while the window lasts, as the eight steps of the third row do; a 404 stops there even
    // though the window is still open.
    RetryPolicy::Course course = policy.course(3);
    for (const Step& step : row.steps) {
      const RetryPolicy::Decision decision = course.afterFailure(step.failure, start + std::chrono::seconds(step.atS));
      EXPECT_EQ(decision.next, step.next) << "attempt " << course.attempts();
      // Delay and reason are checked for a wait only.
      if (step.next != Next::Wait) continue;
      EXPECT_GE(decision.delay.count(), step.minimumMs) << "attempt " << course.attempts();
      EXPECT_LE(decision.delay.count(), step.maximumMs) << "attempt " << course.attempts();
      EXPECT_FALSE(decision.reason.empty());
    }
  }
}

TEST(RetryPolicyTest, TheCallLaterDecisionCarriesTheSecondsAsked) {
  // No delay, no window and a maximum of 60 s: the 3600 s asked exceed it, so the first failure
  // already ends the course with CallLater although two attempts are left. The blanks around the
  // number do not prevent its reading, and a 429 is heeded like a 503.
  RetryPolicy policy({0, 0, 60});
  RetryPolicy::Course course = policy.course(3);
  const RetryPolicy::Decision decision =
      course.afterFailure({Outcome::failure(code::kHttpStatus, 429), false, " 3600 "}, RetryPolicy::Clock::now());
  EXPECT_EQ(decision.next, Next::CallLater);
  EXPECT_EQ(decision.laterS, 3600);
}

TEST(RetryAfterTest, SecondsAndTheThreeFormsOfAnHttpDateAreRead) {
  // 1994-11-06 08:49:37 UTC
  const int64_t now = 784111777;
  struct Row {
    const char* value;
    // No value means that the text is no wait at all, which differs from 0, a wait that is already
    // over.
    std::optional<int64_t> seconds;
  };
  // The dates are measured against now: 08:50:37 is 60 s after 08:49:37, and 08:00:00 is past and
  // gives 0, not a negative wait. A number too large for 64 bits is held at 10000000000 and does
  // not overflow. A negative number is refused and not taken as 0.
  const Row rows[] = {
      {"120", 120},
      {" 7 ", 7},
      {"0", 0},
      {"99999999999999999999", int64_t{10000000000}},
      {"Sun, 06 Nov 1994 08:50:37 GMT", 60},
      {"Sunday, 06-Nov-94 08:51:37 GMT", 120},
      {"Sun Nov  6 08:49:47 1994", 10},
      {"Sun, 06 Nov 1994 08:00:00 GMT", 0},
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"soon", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(httptext::retryAfterSeconds(row.value, now), row.seconds);
  }
  // The other direction: 60 s after now is written in the same form as the first date of the
  // table, which was read as 60.
  EXPECT_EQ(httptext::httpDateIn(60, now), "Sun, 06 Nov 1994 08:50:37 GMT");
}

// ---------------------------------------------------------------------------------------------
// The rate floor's sliding window

TEST(TransferPaceWindowTest, BurstsWithShortSilencesPassAndATrickleFails) {
  struct Row {
    const char* name;
    // burstBytes is a multiple of receiveBytes in each row, so a burst is made of whole receives:
    // 24,000 in receives of 3,000 makes eight.
    size_t burstBytes, receiveBytes;
    int silenceMs, bursts;
    bool kept;
  };
  // A floor of 8,000 B/s over 2 s; each burst's receives 1 ms apart, the silence between bursts.
  const Row rows[] = {
      {"bursts of 24,000 bytes, 1.9 s apart, in receives of 3,000", 24000, 3000, 1900, 8, true},
      {"the same in receives of 1,000", 24000, 1000, 1900, 8, true},
      {"the same in one receive each", 24000, 24000, 1900, 8, true},
      {"bursts of 24,000 bytes with silences longer than the window", 24000, 3000, 2100, 4, false},
      {"a trickle: 1,000 bytes every 300 ms", 1000, 1000, 300, 20, false},
      {"a steady 10,000 B/s: 1,000 bytes every 100 ms", 1000, 1000, 100, 60, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TransferPace::Clock::time_point start{};
    // The arguments are the floor in bytes per second, the window in milliseconds and the time
    // from which it counts.
    TransferPace pace(8000, 2000, start);
    std::chrono::milliseconds at{1};
    bool kept = true;
    for (int burst = 0; burst < row.bursts && kept; ++burst) {
      // Both loops end at the first refusal, so kept holds the verdict of the last receive made
      // and a later burst cannot cover up a failure.
      for (size_t sent = 0; sent < row.burstBytes && kept; sent += row.receiveBytes) {
        kept = pace.take(row.receiveBytes, start + at);
        at += 1ms;
      }
      // Comes on top of the 1 ms added after the last receive, so the gap between bursts is 1901
      // ms or 2101 ms, on either side of the 2000 ms window. For the trickle it is 301 ms: about
      // seven receives, 7,000 bytes, fall in a window that needs 16,000. The steady row has 101 ms
      // and reaches over 19,000.
      at += std::chrono::milliseconds(row.silenceMs);
    }
    EXPECT_EQ(kept, row.kept);
  }
}

// ---------------------------------------------------------------------------------------------
// Through the client

class Retries : public HttpFixture {
 protected:
  // The base comes first, as the settings are then changed on its configuration. With a first
  // delay of 20 ms the six waits of the longest test add up to at most 1575 ms, well within the
  // window of 30 s, so the window does not end that course.
  void SetUp() override {
    HttpFixture::SetUp();
    config->setTORecv(1000);
    config->setTORecvDef(1000);
    config->setRetryDelayMs(20);
    config->setRetryWindowS(30);
  }
  // The password in the query is there to be looked for: the log must not show it.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/a?passwd=secret"; }
  // The delays of the waits the log shows, in order.
  std::vector<int64_t> loggedWaits() const {
    // The first group of the expression is the delay; the number in the escaped parentheses is
    // matched and dropped. Lines of another kind are passed over, so an empty result means that no
    // wait has been announced yet.
    std::vector<int64_t> waits;
    const std::regex wait("nouvelle tentative \\([0-9]+\\) dans ([0-9]+) ms");
    for (const testsupport::LogLine& line : log.lines()) {
      std::smatch found;
      if (std::regex_search(line.message, found, wait)) waits.push_back(std::stoll(found[1]));
    }
    return waits;
  }
  FaultServer server;
};

TEST_F(Retries, A503WithRetryAfterIsWaitedForTwiceThenThePartComes) {
  const std::string busy = FaultScript::httpAnswer("503 Service Unavailable", "busy", "Retry-After: 1\r\n");
  server.setScripts({FaultScript::answer(busy), FaultScript::answer(busy),
                     FaultScript::answer(FaultScript::httpAnswer("200 OK", "0123456789"))});
  const CHttp::Transfer done = client().downloadData({url(), {}}, {destination()});
  EXPECT_TRUE(done.received);
  EXPECT_EQ(testsupport::readFile(destination()), "0123456789");
  // The gaps between the server's own receive times are at least what it asked.
  const auto times = server.requestTimes();
  ASSERT_EQ(times.size(), 3u);
  EXPECT_GE(times[1] - times[0], 1s);
  EXPECT_GE(times[2] - times[1], 1s);
  // Exact values, as a wait taken from Retry-After gets no jitter; the configured delay of 20 ms
  // plays no part.
  EXPECT_EQ(loggedWaits(), (std::vector<int64_t>{1000, 1000}));
  // Each wait's line names the URL without its credentials and the reason.
  EXPECT_TRUE(log.contains("statut HTTP 503, Retry-After : http://127.0.0.1:"));
  EXPECT_FALSE(log.contains("secret"));
}

TEST_F(Retries, ARetryAfterBeyondTheMaximumFailsAtOnceWithTheSecondsAsked) {
  config->setRetryAfterMaxS(60);
  server.setScript(FaultScript::answer(FaultScript::httpAnswer("429 Too Many Requests", "", "Retry-After: 7200\r\n")));
  const CHttp::Transfer done = client().downloadData({url(), {}}, {destination()});
  EXPECT_FALSE(done.received);
  // The second code holds the seconds the server asked for, not the status 429, so a caller can
  // tell when to come back.
  EXPECT_EQ(done.outcome, Outcome::failure(code::kServerAsksLater, 7200));
  EXPECT_STATUS(code::kServerAsksLater, 7200);
  EXPECT_EQ(server.connectionCount(), 1u);
  EXPECT_TRUE(log.contains("demande à être rappelé dans 7200 s ("));
  EXPECT_TRUE(loggedWaits().empty());
}

TEST_F(Retries, TransientFailuresAreTriedBeyondThreeWithDoublingWaitsAndOthersThreeTimes) {
  // Six connections closed unanswered, then the answer.
  std::vector<FaultScript> scripts(6, FaultScript::closeAtOnce());
  scripts.push_back(FaultScript::answer(FaultScript::httpAnswer("200 OK", "done")));
  server.setScripts(scripts);
  EXPECT_TRUE(client().downloadData({url(), {}}, {destination()}).received);
  EXPECT_EQ(server.connectionCount(), 7u);
  const std::vector<int64_t> waits = loggedWaits();
  ASSERT_EQ(waits.size(), 6u);
  for (size_t i = 0; i < waits.size(); ++i) {
    // 20 ms doubled i times: 20 for the first wait, 640 for the sixth, which may reach 800 with
    // its quarter of jitter.
    const int64_t nominal = int64_t{20} << i;
    EXPECT_GE(waits[i], nominal);
    EXPECT_LE(waits[i], nominal + nominal / 4);
  }

  // The log is emptied so that the six waits above do not count for the 404. The server's
  // connection count goes on from the first half, so the difference is taken below.
  log.clear();
  server.setScript(FaultScript::answer(FaultScript::httpAnswer("404 Not Found", "")));
  const size_t before = server.connectionCount();
  EXPECT_FALSE(client().downloadData({url(), {}}, {destination()}).received);
  EXPECT_EQ(server.connectionCount() - before, 3u);
  EXPECT_TRUE(loggedWaits().empty());
  EXPECT_STATUS(code::kHttpStatus, 404);
}

TEST_F(Retries, APartResetInItsMiddleGoesOnFromItsBytesWithinTheRequest) {
  namespace statefile = ondravel::config::statefile;
  const std::string entity = "0123456789abcdefghij";
  FaultScript first =
      FaultScript::answer("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: 20\r\n\r\n" + entity.substr(0, 8));
  // The connection stays open for a moment before the reset, since a reset may discard bytes the
  // client has not read yet; the eight bytes must have arrived for the second request to start at
  // 8.
  first.holdOpen = 50ms;
  first.reset = true;
  server.setScripts({first, FaultScript::answer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 8-19/20\r\n"
                                                "ETag: \"v1\"\r\nContent-Length: 12\r\n\r\n" +
                                                entity.substr(8))});
  const std::string path = dir.sub("inter1.tmp");
  const std::string partUrl = "http://127.0.0.1:" + std::to_string(server.port()) + "/pkg/p.001";
  // Handed to the client by address, so it must outlive the call. It ties the URL to the file and
  // to the saved part record.
  PartResume resume(partUrl, path, statefile::partRecord(), statefile::recordPart);
  const CHttp::Transfer done = client().downloadData({partUrl, {}}, {path}, CHttp::kAttempts, &resume);
  EXPECT_TRUE(done.received);
  EXPECT_EQ(testsupport::readFile(path), entity);
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Range asks for what follows the eight bytes already in the file. If-Range carries the ETag of
  // the first answer, so a server whose entity has changed sends it whole and two versions are not
  // joined.
  EXPECT_NE(requests[1].find("\r\nRange: bytes=8-\r\nIf-Range: \"v1\"\r\n"), std::string::npos);
  EXPECT_EQ(loggedWaits().size(), 1u);
}

TEST_F(Retries, AStopEndsARetryAfterWaitAndNoFurtherRequestIsMade) {
  server.setScript(FaultScript::answer(FaultScript::httpAnswer("503 Service Unavailable", "", "Retry-After: 120\r\n")));
  // Above the 120 s asked, or the request would fail at once instead of waiting. The window of 30
  // s set in SetUp does not prevent this wait either.
  config->setRetryAfterMaxS(300);
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    // The stop once the wait has begun (bounded).
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (loggedWaits().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    stop = true;
  });
  // The stop is a function the client calls, here from this thread, while the other thread sets
  // the flag; hence the atomic.
  const CHttp::Transfer done = client().downloadData({url(), [&] { return stop.load(); }}, {destination()});
  stopper.join();
  EXPECT_TRUE(done.stopped);
  EXPECT_FALSE(done.published);
  EXPECT_EQ(done.outcome, Connection::kStopped);
  EXPECT_STATUS(code::kOk, code::kNoDetail);
  // This is the wait as announced, written before it begins, not the time spent in it.
  EXPECT_EQ(loggedWaits(), (std::vector<int64_t>{120000}));
  // The request returned within the wait the server asked for: no second request reached it.
  EXPECT_EQ(server.connectionCount(), 1u);
  EXPECT_TRUE(log.contains("requête abandonnée : arrêt demandé"));
}

}  // namespace
