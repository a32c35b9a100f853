#pragma once

#include <QString>
#include <QWidget>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "capture/Bitmap.h"

namespace pictaro::http {
struct HttpResponse;
}

// The upload of a capture to the image store: a multipart form posted over plain HTTP,
// answered with a small JSON text that holds the link of the stored image.

// Told, on the uploading thread, how many bytes of the request body were handed to the
// network so far and how many there are.
using TUploadProgress = std::function<void(std::size_t Position, std::size_t Total)>;

// The store's host and port: PICTARO_STORE_HOST, else the build's host; "host:port"
// names a port other than 80.
struct TStoreAddress {
  std::string Host;
  int Port = 80;
};
TStoreAddress StoreAddress();

// A fresh boundary of random digits that does not occur in Data.
std::string NewBoundary(std::span<const std::uint8_t> Data);
// The form's one part, the file "pictaro.png", and the closing boundary.
std::string UploadBody(std::span<const std::uint8_t> Png, const std::string& Boundary);
// The header lines the request names itself, in order.
std::vector<std::string> UploadHeaders(const TStoreAddress& Address, const std::string& Boundary);
// The link in the store's answer: only a status of 200 with "status":"success" and a
// non-empty web link after url":" counts; anything else gives the empty text.
QString UploadedLink(long Status, const std::string& Answer);

// How long an upload of a request body of BodySize bytes may take in all: the time to
// connect, to send the body on a slow line, and for the store to answer.
long UploadTimeLimitMs(std::size_t BodySize);

// Keeps a capture whose upload failed: writes it as PNG under the next free name that
// NextName gives (a name taken meanwhile is never overwritten) and sets Path to the file.
// Returns the sentence that tells the user where it is, or why it could not be kept (Path
// then empty).
QString KeepCapture(const TBitmap& Bitmap, const std::function<QString()>& NextName, QString& Path);

int GetStatusCode(const pictaro::http::HttpResponse& Request);
std::string ReadResponse(const pictaro::http::HttpResponse& Request);

// Encodes Bitmap as PNG, posts it and sets URL to the stored image's link; URL stays
// empty on any failure. Runs off the user-interface thread.
void UploadImage(const TBitmap& Bitmap, const TUploadProgress& Progress, QString& URL,
                 const std::atomic<bool>* Cancelled = nullptr);

// The thin bar along the bottom of the primary screen (above a panel docked there) that
// shows how much of an upload has gone out. It floats over everything, half see-through;
// clicks pass through it to the window below, and it never takes the focus or shows in
// a task bar.
class TProgressForm : public QWidget {
 public:
  explicit TProgressForm(const QString& Text);
  // Safe from any thread: the values reach the bar on its own thread.
  void Report(std::size_t Position, std::size_t Total);
  int Maximum() const { return FMaximum; }
  int Position() const { return FPosition; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  void SetGauge(int Position, int Maximum);

  QString FText;
  int FMaximum = 100;
  int FPosition = 0;
  std::atomic<int> FReportedPosition = 0;
  std::atomic<int> FReportedTotal = 100;
  std::atomic<bool> FUpdatePending = false;
};
