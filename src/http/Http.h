#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// One HTTP or HTTPS exchange through libcurl, run to its end on the calling thread.
// TLS peers are always verified: against the system's certificate authorities, or the
// one file of them a request names.
namespace pictaro::http {

struct HttpRequest {
  std::string Url;             // http:// or https:// only; other schemes fail
  std::string Method = "GET";  // "GET", or "POST" with Body
  bool Http10 = false;         // send "HTTP/1.0" instead of "HTTP/1.1"
  std::string UserAgent;       // no User-Agent line when empty
  // Header lines ("Name: value") in order, after the client's own. A name that the
  // client would send itself (Host) replaces its line.
  std::vector<std::string> Headers;
  std::string Body;
  // The body goes out in pieces of at most this many bytes; before each piece Progress,
  // when set, is told how many bytes were handed over so far and the total, and once
  // more with (total, total) when all are. Called on the calling thread.
  std::size_t PieceSize = 16384;
  std::function<void(std::size_t Position, std::size_t Total)> Progress;
  long ConnectTimeoutMs = 0;  // to reach the server and finish the TLS handshake; 0 none
  // Gives up when, once connected, no byte of either body moves for this long (seconds);
  // 0 never.
  long StallSeconds = 0;
  // The whole exchange, from the first try to connect to the answer's last byte, may last
  // this long: a server that keeps a transfer alive with a byte now and then holds it no
  // longer. Every request has one.
  long TotalMs = 60000;
  // The most bytes of the answer's body taken: a server that sends more, or without end,
  // is given up on before the program's memory grows with it. Every answer has one.
  std::size_t MaxAnswerBytes = 1 << 20;
  std::string CaFile;  // empty: the system's certificate authorities
  // When set, the exchange gives up as soon as it turns true (within a tenth of a
  // second): the program is closing.
  const std::atomic<bool>* Cancelled = nullptr;
};

struct HttpResponse {
  bool Completed = false;  // the exchange ran to its end, whatever the status
  long Status = 0;         // 0 when no status line arrived
  std::string ContentType;
  std::string Body;
  std::string Error;  // why it did not complete
  // Why the program itself gave up, when it did.
  enum class Limit { None, Stalled, TooLong, TooLarge, Cancelled };
  Limit GaveUp = Limit::None;
};

HttpResponse PerformHttp(const HttpRequest& Request);

}  // namespace pictaro::http
