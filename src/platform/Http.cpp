/*
 * Performs one blocking HTTP or HTTPS request with libcurl. PerformHttp builds an easy handle and
 * a header list, which their unique_ptr deleters free on every return, and points the read and
 * write callbacks at one Transfer on its own stack. readBody feeds a POST body to libcurl in
 * pieces and reports progress, while writeBody gathers the reply. After curl_easy_perform, the
 * status, content type and gathered body are taken even when the transfer failed.
 */
#include "platform/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace pictaro::platform {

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

// State shared by both callbacks for one call: the request, how many body bytes have gone, whether
// the final progress report was made, and the reply gathered so far.
struct Transfer {
  const HttpRequest* Request = nullptr;
  std::size_t Sent = 0;
  bool Finished = false;
  std::string Body;
};

std::size_t readBody(char* Buffer, std::size_t Size, std::size_t Count, void* User) {
  auto& t = *static_cast<Transfer*>(User);
  const std::string& body = t.Request->Body;
  // Once everything is sent, this reports the total once (Finished guards it) and returns 0, which
  // ends the upload; an empty body gives one report of (0, 0).
  if (t.Sent >= body.size()) {
    // libcurl asks once more only when it does not know the length; it always does here.
    if (!t.Finished && t.Request->Progress) t.Request->Progress(body.size(), body.size());
    t.Finished = true;
    return 0;
  }
  if (t.Request->Progress) t.Request->Progress(t.Sent, body.size());
  // A piece is no larger than libcurl's buffer, the request's PieceSize, or what is left: with 10
  // bytes left and pieces of 4, calls send 4, 4, then 2.
  const std::size_t piece = std::min({Size * Count, t.Request->PieceSize, body.size() - t.Sent});
  std::memcpy(Buffer, body.data() + t.Sent, piece);
  t.Sent += piece;
  if (t.Sent == body.size() && t.Request->Progress) {
    t.Request->Progress(body.size(), body.size());
    t.Finished = true;
  }
  return piece;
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
  // Set ahead so that each early return below carries this reason; the end of the function
  // overwrites it.
  response.Error = "out of memory";

  HeaderList headers;
  // No lines the request does not ask for: libcurl's "Accept: */*", and the
  // "Expect: 100-continue" that holds a large body back for a second.
  for (const char* line : {"Accept:", "Expect:"})
    if (!appendHeader(headers, line)) return response;
  for (const std::string& line : Request.Headers)
    if (!appendHeader(headers, line.c_str())) return response;

  curl_easy_setopt(c, CURLOPT_URL, Request.Url.c_str());
  // A URL with any other scheme fails instead of being fetched.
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
  if (Request.StallSeconds > 0) {
    // Less than one byte a second over the whole period: nothing moves.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, Request.StallSeconds);
  }
  if (Request.Method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // A known size lets libcurl send Content-Length rather than chunk the body.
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
  // Read even when the transfer failed, so a reply that broke off after its status line still
  // reports its status.
  if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) response.Status = status;
  char* type = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
    response.ContentType = type;
  response.Body = std::move(transfer.Body);
  response.Completed = code == CURLE_OK;
  // Uses libcurl's own detailed message when it wrote one, and otherwise the generic text for the
  // code.
  response.Error = response.Completed ? "" : error[0] ? error : curl_easy_strerror(code);
  return response;
}

}  // namespace pictaro::platform
