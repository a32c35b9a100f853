#include "http/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

namespace pictaro::http {

namespace {

struct EasyDeleter {
  void operator()(CURL* Handle) const { curl_easy_cleanup(Handle); }
};
struct MultiDeleter {
  void operator()(CURLM* Handle) const { curl_multi_cleanup(Handle); }
};
struct ListDeleter {
  void operator()(curl_slist* List) const { curl_slist_free_all(List); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// How often a running exchange looks whether it was cancelled, when nothing else wakes it.
constexpr int kPollMs = 100;

// libcurl's global set-up is not safe to race with the first handle of another thread.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  const HttpRequest* Request = nullptr;
  std::size_t Sent = 0;
  std::string Body;
  CURL* Handle = nullptr;
  bool Tls = false;
  bool Connected = false;
  curl_off_t Moved = 0;
  std::chrono::steady_clock::time_point LastMove = std::chrono::steady_clock::now();
  HttpResponse::Limit GaveUp = HttpResponse::Limit::None;
};

bool cancelled(const Transfer& T) { return T.Request->Cancelled && *T.Request->Cancelled; }

std::size_t readBody(char* Buffer, std::size_t Size, std::size_t Count, void* User) {
  auto& t = *static_cast<Transfer*>(User);
  const std::string& body = t.Request->Body;
  // libcurl knows the length and asks for no more once it has it all.
  if (t.Sent >= body.size()) return 0;
  if (cancelled(t)) {
    t.GaveUp = HttpResponse::Limit::Cancelled;
    return CURL_READFUNC_ABORT;
  }
  // Nothing may be thrown through libcurl: a report that fails ends the exchange.
  try {
    if (t.Request->Progress) t.Request->Progress(t.Sent, body.size());
    const std::size_t piece = std::min(
        {Size * Count, std::max<std::size_t>(t.Request->PieceSize, 1), body.size() - t.Sent});
    std::memcpy(Buffer, body.data() + t.Sent, piece);
    t.Sent += piece;
    if (t.Sent == body.size() && t.Request->Progress) t.Request->Progress(body.size(), body.size());
    return piece;
  } catch (...) {
    return CURL_READFUNC_ABORT;
  }
}

// libcurl's own low-speed limit averages over several seconds, so it fires well after
// the limit; this one counts from the last byte that moved either way.
int watchProgress(void* User, curl_off_t, curl_off_t Received, curl_off_t, curl_off_t Sent) {
  auto& t = *static_cast<Transfer*>(User);
  if (cancelled(t)) {
    t.GaveUp = HttpResponse::Limit::Cancelled;
    return 1;
  }
  if (t.Request->StallSeconds <= 0) return 0;
  const auto now = std::chrono::steady_clock::now();
  const curl_off_t moved = Received + Sent;
  if (!t.Connected) {
    // The connection time-out covers the time until then.
    curl_off_t tcp = 0, tls = 0;
    curl_easy_getinfo(t.Handle, CURLINFO_CONNECT_TIME_T, &tcp);
    curl_easy_getinfo(t.Handle, CURLINFO_APPCONNECT_TIME_T, &tls);
    t.Connected = tcp > 0 && (!t.Tls || tls > 0);
    t.LastMove = now;
  } else if (moved != t.Moved) {
    t.Moved = moved;
    t.LastMove = now;
  }
  if (now - t.LastMove <= std::chrono::seconds(t.Request->StallSeconds)) return 0;
  t.GaveUp = HttpResponse::Limit::Stalled;
  return 1;
}

// Any count other than the one given ends the exchange with a write error.
std::size_t writeBody(char* Data, std::size_t Size, std::size_t Count, void* User) {
  auto& t = *static_cast<Transfer*>(User);
  const std::size_t n = Size * Count;
  if (n > t.Request->MaxAnswerBytes - std::min(t.Body.size(), t.Request->MaxAnswerBytes)) {
    t.GaveUp = HttpResponse::Limit::TooLarge;
    return 0;
  }
  try {
    t.Body.append(Data, n);
  } catch (...) {
    return 0;  // no memory for it: given up on like an answer too large
  }
  return n;
}

std::string limitText(HttpResponse::Limit Limit, const HttpRequest& Request) {
  switch (Limit) {
    case HttpResponse::Limit::Stalled:
      return "the transfer stood still for " + std::to_string(Request.StallSeconds) + " s";
    case HttpResponse::Limit::TooLong:
      return "the exchange took longer than " + std::to_string(Request.TotalMs) + " ms";
    case HttpResponse::Limit::TooLarge:
      return "the answer is larger than " + std::to_string(Request.MaxAnswerBytes) + " bytes";
    case HttpResponse::Limit::Cancelled:
      return "cancelled";
    case HttpResponse::Limit::None:
      break;
  }
  return {};
}

// Runs the exchange to its end, looking every few moments whether it was cancelled, so
// that a closing program is not held by a server that says nothing.
CURLcode runTransfer(CURL* Handle, Transfer& T) {
  Multi multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), Handle) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  CURLcode code = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      code = CURLE_OUT_OF_MEMORY;
      break;
    }
    if (running == 0) {
      int left = 0;
      code = CURLE_RECV_ERROR;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == Handle)
          code = message->data.result;
      break;
    }
    if (cancelled(T)) {
      T.GaveUp = HttpResponse::Limit::Cancelled;
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
      code = CURLE_RECV_ERROR;
      break;
    }
  }
  curl_multi_remove_handle(multi.get(), Handle);
  return code;
}

bool appendHeader(HeaderList& List, const char* Line) {
  curl_slist* grown = curl_slist_append(List.get(), Line);
  if (!grown) return false;
  (void)List.release();  // grown is the same list, or the new one when List was empty
  List.reset(grown);
  return true;
}

}  // namespace

HttpResponse PerformHttp(const HttpRequest& Request) {
  initCurlOnce();
  HttpResponse response;
  Easy curl(curl_easy_init());
  if (!curl) {
    response.Error = "cannot create an HTTP client";
    return response;
  }
  CURL* c = curl.get();
  Transfer transfer;
  transfer.Request = &Request;
  transfer.Handle = c;
  transfer.Tls = Request.Url.starts_with("https:");
  response.Error = "out of memory";

  HeaderList headers;
  // No lines the request does not ask for: libcurl's "Accept: */*", and the
  // "Expect: 100-continue" that holds a large body back for a second.
  for (const char* line : {"Accept:", "Expect:"})
    if (!appendHeader(headers, line)) return response;
  for (const std::string& line : Request.Headers)
    if (!appendHeader(headers, line.c_str())) return response;

  curl_easy_setopt(c, CURLOPT_URL, Request.Url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (!Request.UserAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, Request.UserAgent.c_str());
  if (Request.Http10) curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!Request.CaFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, Request.CaFile.c_str());
  if (Request.ConnectTimeoutMs > 0)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, Request.ConnectTimeoutMs);
  if (Request.TotalMs > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, Request.TotalMs);
  // Refused at once when the answer announces its length beforehand.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Request.MaxAnswerBytes));
  if (Request.StallSeconds > 0 || Request.Cancelled) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, watchProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  if (Request.Method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Request.Body.size()));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(c, CURLOPT_READDATA, &transfer);
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  const auto started = std::chrono::steady_clock::now();
  const CURLcode code = runTransfer(c, transfer);
  if (code == CURLE_FILESIZE_EXCEEDED) transfer.GaveUp = HttpResponse::Limit::TooLarge;
  // The connection time-out ends an exchange the same way, but only before the connection
  // stands; past that, a time-out is the whole exchange's. libcurl's clock may call it a
  // moment before ours has run the whole time, so either tells.
  curl_off_t connectedUs = 0;
  const bool connected =
      curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectedUs) == CURLE_OK && connectedUs > 0;
  if (code == CURLE_OPERATION_TIMEDOUT && Request.TotalMs > 0 &&
      (connected ||
       std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(Request.TotalMs)))
    transfer.GaveUp = HttpResponse::Limit::TooLong;
  long status = 0;
  if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) response.Status = status;
  char* type = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
    response.ContentType = type;
  response.Completed = code == CURLE_OK;
  // Part of an answer is no answer.
  if (response.Completed) response.Body = std::move(transfer.Body);
  response.GaveUp = response.Completed ? HttpResponse::Limit::None : transfer.GaveUp;
  response.Error = response.Completed ? ""
                   : response.GaveUp != HttpResponse::Limit::None
                       ? limitText(response.GaveUp, Request)
                   : error[0] ? error
                              : curl_easy_strerror(code);
  return response;
}

}  // namespace pictaro::http
