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
struct ListDeleter {
  void operator()(curl_slist* List) const { curl_slist_free_all(List); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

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
};

std::size_t readBody(char* Buffer, std::size_t Size, std::size_t Count, void* User) {
  auto& t = *static_cast<Transfer*>(User);
  const std::string& body = t.Request->Body;
  // libcurl knows the length and asks for no more once it has it all.
  if (t.Sent >= body.size()) return 0;
  if (t.Request->Cancelled && *t.Request->Cancelled) return CURL_READFUNC_ABORT;
  if (t.Request->Progress) t.Request->Progress(t.Sent, body.size());
  const std::size_t piece = std::min({Size * Count, t.Request->PieceSize, body.size() - t.Sent});
  std::memcpy(Buffer, body.data() + t.Sent, piece);
  t.Sent += piece;
  if (t.Sent == body.size() && t.Request->Progress) t.Request->Progress(body.size(), body.size());
  return piece;
}

// libcurl's own low-speed limit averages over several seconds, so it fires well after
// the limit; this one counts from the last byte that moved either way.
int watchProgress(void* User, curl_off_t, curl_off_t Received, curl_off_t, curl_off_t Sent) {
  auto& t = *static_cast<Transfer*>(User);
  if (t.Request->Cancelled && *t.Request->Cancelled) return 1;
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
  return now - t.LastMove > std::chrono::seconds(t.Request->StallSeconds) ? 1 : 0;
}

std::size_t writeBody(char* Data, std::size_t Size, std::size_t Count, void* User) {
  static_cast<Transfer*>(User)->Body.append(Data, Size * Count);
  return Size * Count;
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
  const CURLcode code = curl_easy_perform(c);
  long status = 0;
  if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) response.Status = status;
  char* type = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
    response.ContentType = type;
  response.Body = std::move(transfer.Body);
  response.Completed = code == CURLE_OK;
  response.Error = response.Completed                  ? ""
                   : code == CURLE_ABORTED_BY_CALLBACK ? "the transfer stood still"
                   : error[0]                          ? error
                                                       : curl_easy_strerror(code);
  return response;
}

}  // namespace pictaro::http
