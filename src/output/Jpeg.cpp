#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

#include "output/Pixels.h"
#include "output/Save.h"
#include "platform/AtomicFile.h"

namespace {

// libjpeg reports errors through a callback that must not return. Throwing through its
// C frames is not safe, so the callback longjmps back to compress(), and the caller
// turns that into an exception once no libjpeg frame is on the stack.
struct TErrorManager {
  jpeg_error_mgr Base;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void errorExit(j_common_ptr Info) {
  auto* manager = reinterpret_cast<TErrorManager*>(Info->err);
  (*Info->err->format_message)(Info, manager->Message);
  std::longjmp(manager->Jump, 1);
}

// Warnings (corrupt input cannot happen when compressing) are not printed.
void ignoreMessage(j_common_ptr) {}

// Everything the compression touches, so that nothing the longjmp skips over owns a
// resource: the job is created, and cleaned up, outside the jump's reach.
struct TJpegJob {
  jpeg_compress_struct Info{};
  TErrorManager Error{};
  bool Created = false;
  unsigned char* Out = nullptr;  // malloc'ed by libjpeg's memory destination
  unsigned long OutSize = 0;
  std::vector<std::uint8_t> Row;
  std::vector<std::uint32_t> Palette;

  TJpegJob() = default;
  TJpegJob(const TJpegJob&) = delete;
  TJpegJob& operator=(const TJpegJob&) = delete;
  ~TJpegJob() {
    if (Created) jpeg_destroy_compress(&Info);
    std::free(Out);
  }
};

// No object with a destructor may live in this frame: a libjpeg error longjmps into it.
bool compress(TJpegJob& Job, const TBitmap& Bitmap, int Quality) {
  Job.Info.err = jpeg_std_error(&Job.Error.Base);
  Job.Error.Base.error_exit = errorExit;
  Job.Error.Base.output_message = ignoreMessage;
  if (setjmp(Job.Error.Jump)) return false;

  jpeg_create_compress(&Job.Info);
  Job.Created = true;
  jpeg_mem_dest(&Job.Info, &Job.Out, &Job.OutSize);
  Job.Info.image_width = static_cast<JDIMENSION>(Bitmap.Width);
  Job.Info.image_height = static_cast<JDIMENSION>(Bitmap.Height);
  Job.Info.input_components = 3;
  Job.Info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&Job.Info);
  jpeg_set_quality(&Job.Info, Quality, TRUE);
  jpeg_start_compress(&Job.Info, TRUE);
  for (int y = 0; y < Bitmap.Height; ++y) {
    pictaro::output::RowToRgb(Bitmap, y, Job.Palette, Job.Row.data());
    JSAMPROW row = Job.Row.data();
    jpeg_write_scanlines(&Job.Info, &row, 1);
  }
  jpeg_finish_compress(&Job.Info);
  return true;
}

}  // namespace

void SaveAsJPG(const TBitmap& Bitmap, const QString& FileName, std::uint8_t Quality,
               TSaveMode Mode) {
  using namespace pictaro::output;
  CheckSavable(Bitmap);
  const std::string path = LocalPath(FileName);
  auto job = std::make_unique<TJpegJob>();
  job->Row.resize(static_cast<std::size_t>(Bitmap.Width) * 3);
  if (Bitmap.BitsPerPixel <= 8) job->Palette = FullPalette(Bitmap);
  const int quality = std::clamp<int>(Quality, 1, 100);
  if (!compress(*job, Bitmap, quality))
    throw std::runtime_error("Cannot write " + path + ": " + job->Error.Message);

  pictaro::platform::AtomicFile file(path, SaveOptions(Mode));
  file.write(job->Out, job->OutSize);
  file.commit();
}
