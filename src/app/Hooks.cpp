#include "app/Hooks.h"

#include <QComboBox>

#include "app/Pictaro.h"
#include "capture/Capture.h"

TAreaHooks AreaHooksOf(TFrmPictaro& Main) {
  TFrmPictaro* const main = &Main;
  return {[main] { return main->ChkArea->currentIndex(); }, [main] { return main->IsRecording(); },
          [main] { main->RecordStop(); },
          [main] {
            // Chosen here, not by the user in the list: the list's own change handling
            // stays out.
            main->ChkArea->setCurrentIndex(0);
            main->SaveConfig(QStringLiteral("area"), 0);
          },
          &main->Grabber().Desktop()};
}

TLineHooks LineHooksOf(TFrmPictaro& Main) {
  TFrmPictaro* const main = &Main;
  return {[main] { return main->ChkArea->currentIndex(); }, &main->Grabber(), main};
}

TIExplorerHooks ExplorerHooksOf(TFrmPictaro& Main) {
  TFrmPictaro* const main = &Main;
  return {[main] { return main->ChkArea->currentIndex(); },
          [main](int Area) { main->ChkArea->setCurrentIndex(Area); },
          [main](const QString& Name, int Value) { main->SaveConfig(Name, Value); }};
}
