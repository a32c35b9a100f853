#pragma once

#include <QWidget>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "annotate/BarIcons.h"
#include "annotate/Marks.h"

class QToolButton;
class TFrmAnnotate;

// A tool of the bar: the mark it draws (none: the pointer, to choose and move), its button's
// picture and tooltip, and the letter that chooses it.
struct TAnnotateTool {
  std::optional<TMarkKind> Kind;
  TBarIcon Icon;
  const char* Korean;  // the tooltip, translated
  Qt::Key Key;
};
extern const std::array<TAnnotateTool, 11> kAnnotateTools;

// The tools, the style and the ends, on a small bar beside the selection.
class TAnnotateBar : public QWidget {
 public:
  explicit TAnnotateBar(TFrmAnnotate& Overlay);

  // Shows the chosen tool and its style.
  void Refresh();

 private:
  TFrmAnnotate& FOverlay;
  std::vector<std::pair<QToolButton*, std::optional<TMarkKind>>> FToolButtons;
  QToolButton* FColor;
  QToolButton* FWidth;
};
