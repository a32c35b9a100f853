#pragma once

#include "capture/Area.h"
#include "capture/IExplorer.h"
#include "capture/Line.h"

class TFrmPictaro;

// What the tool windows get of the main window when they are made: its capture area,
// its grabber, its recording and its settings, each as a small function.
TAreaHooks AreaHooksOf(TFrmPictaro& Main);
TLineHooks LineHooksOf(TFrmPictaro& Main);
TIExplorerHooks ExplorerHooksOf(TFrmPictaro& Main);
