/*
 * Builds the hook bundles that the area frame, line and explorer tool windows are made with. Each
 * lambda captures a raw pointer to the main window and reads its chosen area, recording or
 * settings only when called, so the main window must outlive every tool that holds these hooks.
 */
#include "app/Hooks.h"

#include "app/Pictaro.h"
#include "capture/Capture.h"

TAreaHooks AreaHooksOf(TFrmPictaro& Main) {
  TFrmPictaro* const main = &Main;
  return {[main] { return main->ChosenArea(); }, [main] { return main->Session().IsRecording(); },
          [main] { main->Session().RecordStop(); },
          [main] {
            // Chosen here, not by the user in the list: the list's own change handling
            // stays out.
            main->SetChosenArea(0);
            main->SaveConfig(QStringLiteral("area"), 0);
          },
          &main->Session().Grabber().Desktop()};
}

TLineHooks LineHooksOf(TFrmPictaro& Main) {
  TFrmPictaro* const main = &Main;
  return {[main] { return main->ChosenArea(); }, &main->Session().Grabber(), main};
}

TIExplorerHooks ExplorerHooksOf(TFrmPictaro& Main) {
  TFrmPictaro* const main = &Main;
  return {[main] { return main->ChosenArea(); }, [main](int Area) { main->SetChosenArea(Area); },
          [main](const QString& Name, int Value) { main->SaveConfig(Name, Value); }};
}
